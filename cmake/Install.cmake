# Installation: the program, its manual page and the sample problem files,
# in the places GNUInstallDirs names; and a Debian package of them (cpack -G DEB).
# The package installs under CMAKE_INSTALL_PREFIX: the package preset sets /usr.

include(GNUInstallDirs)

set(QUIZ_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/quiz)
configure_file(man/quiz.1.in ${PROJECT_BINARY_DIR}/man/quiz.1 @ONLY)

install(TARGETS quiz_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Manual pages are installed compressed, as Debian keeps them.
find_program(GZIP gzip)
if(GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/quiz.1.gz
                     COMMAND ${GZIP} -9nc ${PROJECT_BINARY_DIR}/man/quiz.1 > ${PROJECT_BINARY_DIR}/man/quiz.1.gz
                     DEPENDS ${PROJECT_BINARY_DIR}/man/quiz.1 VERBATIM)
  add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/man/quiz.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/quiz.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${PROJECT_BINARY_DIR}/man/quiz.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES problems.csv samples/multiplication.csv samples/capitals.csv samples/quoting.csv
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quiz)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quiz)
set(CPACK_PACKAGE_VENDOR "The quiz developers")
set(CPACK_PACKAGE_CONTACT "quiz maintainers <maintainers@users.noreply.c-seed-6866ef0a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timed quiz in the terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "quiz reads questions and answers from a comma-separated problem file, asks them\n\
one by one against a time limit, and prints how many were answered right.")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
