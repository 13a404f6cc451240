# Building for another Linux machine with one of Debian's cross compilers:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/cross.cmake -DQUIZ_CROSS=aarch64-linux-gnu ...
# QUIZ_CROSS is the target's triplet: aarch64-linux-gnu, s390x-linux-gnu,
# i686-linux-gnu. Tests run under qemu's user-mode emulation (tools/cross).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUIZ_CROSS)
if(NOT QUIZ_CROSS)
  message(FATAL_ERROR "QUIZ_CROSS names the target, such as aarch64-linux-gnu")
endif()
string(REGEX REPLACE "-.*" "" QUIZ_CROSS_CPU ${QUIZ_CROSS})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUIZ_CROSS_CPU})
set(CMAKE_CXX_COMPILER ${QUIZ_CROSS}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QUIZ_CROSS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(qemu_cpu ${QUIZ_CROSS_CPU})
if(qemu_cpu MATCHES "^i.86$")
  set(qemu_cpu i386)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu_cpu}-static -L /usr/${QUIZ_CROSS})
