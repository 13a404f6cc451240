# The date of the source, for everything that a build stamps with a date (the
# manual page, the package's changelog and the times of its files), so that
# two builds of one commit give the same files: SOURCE_DATE_EPOCH when the
# environment sets it, else the time of the last commit, else the time of
# this file.
#   QUIZ_SOURCE_DATE_EPOCH   seconds since 1970
#   QUIZ_SOURCE_DATE         YYYY-MM-DD
#   QUIZ_SOURCE_DATE_RFC2822 as Debian's changelog writes it

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUIZ_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE QUIZ_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(NOT git_status EQUAL 0)
      set(QUIZ_SOURCE_DATE_EPOCH "")
    endif()
  endif()
  if(NOT QUIZ_SOURCE_DATE_EPOCH)
    file(TIMESTAMP ${CMAKE_CURRENT_LIST_FILE} QUIZ_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()

# string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH when it is set.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${QUIZ_SOURCE_DATE_EPOCH}")
string(TIMESTAMP QUIZ_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUIZ_SOURCE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
unset(saved_epoch)
