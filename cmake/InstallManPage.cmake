# Installs a manual page, compressed, at install time, so that the paths it
# names are those of the prefix it is installed under: `cmake --install
# --prefix P` gives a page that names P's samples, whatever the prefix was
# when the build was configured. The page is written where it is installed,
# never into the build folder: an install as root would leave files there
# that a later install by the folder's owner could not replace. Included by
# the install script with:
#   QUIZ_PAGE          the program's name (man/NAME.1.in is the page)
#   QUIZ_SOURCE_DIR    the source folder
#   QUIZ_DATADIR, QUIZ_MANDIR   GNUInstallDirs' DATADIR and MANDIR
#   QUIZ_SOURCE_DATE, PROJECT_VERSION, GZIP

if(IS_ABSOLUTE "${QUIZ_DATADIR}")
  set(QUIZ_FULL_SHARE "${QUIZ_DATADIR}")
else()
  set(QUIZ_FULL_SHARE "${CMAKE_INSTALL_PREFIX}/${QUIZ_DATADIR}")
endif()
set(QUIZ_FULL_DATADIR "${QUIZ_FULL_SHARE}/quiz")
if(IS_ABSOLUTE "${QUIZ_MANDIR}")
  set(destination "${QUIZ_MANDIR}/man1")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${QUIZ_MANDIR}/man1")
endif()
# CMake lists what it installed by its path under the prefix, written under
# DESTDIR where that is set.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}/${QUIZ_PAGE}.1.gz")
set(destination "$ENV{DESTDIR}${destination}")
set(page "${destination}/${QUIZ_PAGE}.1")
message(STATUS "Installing: ${page}.gz")
file(MAKE_DIRECTORY "${destination}")
configure_file("${QUIZ_SOURCE_DIR}/man/${QUIZ_PAGE}.1.in" "${page}" @ONLY)
# gzip -n leaves out the name and time of the file, as Debian keeps pages.
execute_process(COMMAND "${GZIP}" -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD "${page}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
