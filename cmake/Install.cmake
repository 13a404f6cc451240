# Installation: the quiz and quiz-check, their manual pages, the sample problem
# files and the shell completions, in the places GNUInstallDirs and the shells name; and a
# Debian package of them (cpack -G DEB). The package installs under
# CMAKE_INSTALL_PREFIX: the package preset sets /usr.

include(GNUInstallDirs)

set(QUIZ_MAINTAINER "quiz maintainers <maintainers@users.noreply.c-seed-6866ef0a.example>")
set(programs quiz quiz-check)

# Completions where each shell looks for those of installed programs. zsh
# searches its vendor folder under /usr only.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_completions ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(zsh_completions ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()

# An install other than the Debian package's keeps the means to undo it under
# its prefix (dpkg keeps its own).
set(record_code "
  set(QUIZ_FOLDERS \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DATADIR}/quiz;\
${CMAKE_INSTALL_DATADIR}/bash-completion/completions;${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d;\
${zsh_completions};${CMAKE_INSTALL_DOCDIR}/docs;${CMAKE_INSTALL_DATADIR}/vim/vimfiles/compiler;\
${CMAKE_INSTALL_DATADIR}/emacs/site-lisp\")
  set(QUIZ_RECORD \"${CMAKE_INSTALL_DATADIR}/quiz/uninstall.cmake\")
  set(QUIZ_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(QUIZ_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallRecord.cmake\")")
if(NOT QUIZ_DEBIAN)
  install(CODE "set(QUIZ_STEP begin) ${record_code}")
endif()

install(TARGETS quiz_program quiz_check_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and the package) also drops the
# compiler's version notes.
foreach(program ${programs})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# The changelog is installed compressed, as Debian keeps it; gzip -n leaves
# out the name and time of the file.
find_program(GZIP gzip REQUIRED)
# Manual pages are made when they are installed, for the prefix of that install.
foreach(program ${programs})
  install(CODE "
    set(QUIZ_PAGE ${program})
    set(QUIZ_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(QUIZ_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(QUIZ_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
    set(QUIZ_SOURCE_DATE \"${QUIZ_SOURCE_DATE}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(GZIP \"${GZIP}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallManPage.cmake\")")
endforeach()
# The build folder has them too, naming the samples of the source folder, for
# `man -l` before any install.
set(QUIZ_FULL_DATADIR ${PROJECT_SOURCE_DIR}/samples)
set(QUIZ_FULL_SHARE ${CMAKE_INSTALL_FULL_DATADIR})
foreach(program ${programs})
  configure_file(man/${program}.1.in ${PROJECT_BINARY_DIR}/man/${program}.1 @ONLY)
endforeach()

install(FILES problems.csv samples/multiplication.csv samples/capitals.csv samples/quoting.csv
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quiz)

foreach(program ${programs})
  install(FILES completion/${program}.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  install(FILES completion/${program}.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  install(FILES completion/_${program} DESTINATION ${zsh_completions})
endforeach()

# The editors' recipes, where Vim and Emacs look for them: :compiler
# quiz-check, and (require 'quiz-check).
install(FILES editors/vim/compiler/quiz-check.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/compiler)
install(FILES editors/emacs/quiz-check.el DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp)

# The README and the pages it links to, where its links lead.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/checking.md docs/editors.md docs/rules.md docs/performance.md docs/load-time.svg docs/hacking.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(QUIZ_DEBIAN)
  # Debian states the licence in the machine-readable copyright file, and
  # wants the changelog of a package of its own making as changelog.gz.
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  configure_file(packaging/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz COMMAND ${GZIP} -9nc ${changelog} > ${changelog}.gz
                     DEPENDS ${changelog} VERBATIM)
  add_custom_target(compressed_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME quiz)
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(CODE "set(QUIZ_STEP end) ${record_code}")
endif()

set(CPACK_PACKAGE_NAME quiz)
set(CPACK_PACKAGE_VENDOR "The quiz developers")
set(CPACK_PACKAGE_CONTACT "${QUIZ_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed quiz in the terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "quiz reads questions and answers from a comma-separated problem file, asks\n\
them one by one against a time limit, and prints how many were answered right.\n\
quiz-check finds the faults and the traps in problem files before anyone\n\
plays them. Both come with completion for bash, zsh and fish, and quiz with\n\
sample problem files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A program to learn by, installed in /usr/bin: games would belong in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Completion in bash needs the bash-completion package to load it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# What cpack does beyond these settings: the source's date for every file, and
# the one way the Debian package is built.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProject.cmake)
configure_file(cmake/CPackProject.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)
include(CPack)
