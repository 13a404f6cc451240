// For coverage builds only: the program ends through _exit, which skips the
// writing of coverage data that exit would do, so every _exit of a program
// or test (linked with -Wl,--wrap=_exit) writes it first.

extern "C" {
void __gcov_dump();
[[noreturn]] void __real__exit(int status);

[[noreturn]] void __wrap__exit(int status) {
  __gcov_dump();
  __real__exit(status);
}
}
