# Keeps, under the prefix of an install, the means to undo it:
# PREFIX/share/quiz/uninstall.cmake, which `cmake -P` runs to remove every
# file the install put there and every folder it made, once that folder is
# empty. It is kept under the prefix, not in the build folder, so that each
# prefix installed from one build has its own. Included by the install
# script twice:
#   QUIZ_STEP=begin    before the first file: notes which of the folders the
#                      install will fill do not exist yet
#   QUIZ_STEP=end      after the last: writes the record
# with
#   QUIZ_FOLDERS       the folders the install fills, relative to the prefix
#                      or absolute
#   QUIZ_RECORD        the record's place, relative to the prefix
#   QUIZ_SOURCE_DIR, QUIZ_BINARY_DIR

set(destdir "$ENV{DESTDIR}")
if(IS_ABSOLUTE "${QUIZ_RECORD}")
  set(record "${QUIZ_RECORD}")
else()
  set(record "${CMAKE_INSTALL_PREFIX}/${QUIZ_RECORD}")
endif()

if(QUIZ_STEP STREQUAL "begin")
  # CMake lists what it installed in the build folder, in install_manifest.txt.
  # After an install as root that list is root's, and the install of the
  # folder's owner would fail at its very end, unable to write it: it is
  # removed first (the folder's owner may), and written anew.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E rm -f "${QUIZ_BINARY_DIR}/install_manifest.txt")

  set(quiz_new_folders "")
  foreach(folder IN LISTS QUIZ_FOLDERS)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    cmake_path(NORMAL_PATH folder)
    string(REGEX REPLACE "/$" "" folder "${folder}")
    while(NOT folder STREQUAL "" AND NOT IS_DIRECTORY "${destdir}${folder}")
      list(APPEND quiz_new_folders "${folder}")
      cmake_path(GET folder PARENT_PATH folder)
      if(folder STREQUAL "/")
        break()
      endif()
    endwhile()
  endforeach()
  # The folders made by an earlier install to this prefix were made by it
  # too, as far as its undoing goes.
  if(EXISTS "${destdir}${record}")
    file(STRINGS "${destdir}${record}" earlier REGEX "^list\\(APPEND folders \\[==\\[.*\\]==\\]\\)$")
    foreach(line IN LISTS earlier)
      string(REGEX REPLACE "^list\\(APPEND folders \\[==\\[(.*)\\]==\\]\\)$" "\\1" folder "${line}")
      list(APPEND quiz_new_folders "${folder}")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES quiz_new_folders)
  # Deepest first, so that a folder is empty by the time its turn comes.
  list(SORT quiz_new_folders)
  list(REVERSE quiz_new_folders)
elseif(QUIZ_STEP STREQUAL "end")
  message(STATUS "Installing: ${destdir}${record}")
  set(text "# Removes what `cmake --install` put under ${CMAKE_INSTALL_PREFIX},\n")
  string(APPEND text "# and the folders it made there once they are empty:\n")
  string(APPEND text "#   cmake -P ${record}\n")
  string(APPEND text "set(files \"\")\nset(folders \"\")\n")
  # CMake lists the files it installed by their paths under the prefix,
  # without DESTDIR.
  set(files ${CMAKE_INSTALL_MANIFEST_FILES} "${record}")
  list(REMOVE_DUPLICATES files)
  foreach(file IN LISTS files)
    string(APPEND text "list(APPEND files [==[${file}]==])\n")
  endforeach()
  foreach(folder IN LISTS quiz_new_folders)
    string(APPEND text "list(APPEND folders [==[${folder}]==])\n")
  endforeach()
  file(READ "${QUIZ_SOURCE_DIR}/cmake/Uninstall.cmake" body)
  string(APPEND text "\n${body}")
  file(WRITE "${destdir}${record}" "${text}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${record}")
endif()
