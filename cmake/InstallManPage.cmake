# Installs a manual page, compressed, at install time, so that the paths it
# names are those of the prefix it is installed under: `cmake --install
# --prefix P` gives a page that names P's samples, whatever the prefix was
# when the build was configured. Included by the install script with:
#   QUIZ_PAGE          the program's name (man/NAME.1.in is the page)
#   QUIZ_SOURCE_DIR    the source folder
#   QUIZ_WORK_DIR      a folder of the build to write the page in
#   QUIZ_DATADIR, QUIZ_MANDIR   GNUInstallDirs' DATADIR and MANDIR
#   QUIZ_SOURCE_DATE, PROJECT_VERSION, GZIP

if(IS_ABSOLUTE "${QUIZ_DATADIR}")
  set(QUIZ_FULL_DATADIR "${QUIZ_DATADIR}/quiz")
else()
  set(QUIZ_FULL_DATADIR "${CMAKE_INSTALL_PREFIX}/${QUIZ_DATADIR}/quiz")
endif()
set(page "${QUIZ_WORK_DIR}/${QUIZ_PAGE}.1")
configure_file("${QUIZ_SOURCE_DIR}/man/${QUIZ_PAGE}.1.in" "${page}" @ONLY)
# gzip -n leaves out the name and time of the file, as Debian keeps pages.
execute_process(COMMAND "${GZIP}" -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
if(IS_ABSOLUTE "${QUIZ_MANDIR}")
  set(destination "${QUIZ_MANDIR}/man1")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${QUIZ_MANDIR}/man1")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${page}.gz")
