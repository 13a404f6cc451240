# Coverage builds (QUIZ_COVERAGE): every unit and test instrumented by gcc,
# and every _exit made to write the counts first, so that the runs of the
# real program through pipes and terminals count too. tools/coverage reports.
add_compile_options(--coverage -fprofile-update=atomic)
add_link_options(--coverage -Wl,--wrap=_exit)
add_library(flush_at_exit OBJECT ${PROJECT_SOURCE_DIR}/tests/coverage/flush_at_exit.cc)
link_libraries(flush_at_exit)
