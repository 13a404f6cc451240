# The distribution's build flags, as dpkg-buildflags gives them with every
# hardening feature on: stack protector, fortified functions, format checks,
# read-only relocations bound at start-up, and source paths recorded relative
# to the source folder.

find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The map of source paths is passed on as one argument, so that a folder whose
# name holds a space maps too; the link step needs it as well, for the code
# that link-time optimisation makes. The build folder, where the compiler
# runs, is mapped too, after the source folder so that it wins where it lies
# inside it: the programs' build IDs then do not depend on where either is.
set(prefix_map "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
set(build_map "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
string(REPLACE "${prefix_map}" "" debian_CXXFLAGS "${debian_CXXFLAGS}")
add_compile_options("${prefix_map}" "${build_map}")
add_link_options("${prefix_map}" "${build_map}")
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${debian_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${debian_LDFLAGS}")
