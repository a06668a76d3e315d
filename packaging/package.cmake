# The Debian binary package: what `cmake --install` puts in place, under /usr
# and /etc/xdg/autostart. scripts/package builds it from a clean build.

# Debian's documentation of the package: the licence and the changes, as a
# native package carries them.
set(LEMBRIX_MAINTAINER "${LEMBRIX_AUTHOR} <${LEMBRIX_AUTHOR_EMAIL}>")
set(license_text ${CMAKE_CURRENT_LIST_DIR}/licenses/${LEMBRIX_LICENSE})
if(EXISTS ${license_text})
  file(READ ${license_text} LEMBRIX_LICENSE_PARAGRAPH)
  string(STRIP "${LEMBRIX_LICENSE_PARAGRAPH}" LEMBRIX_LICENSE_PARAGRAPH)
else()
  message(WARNING "No text for the licence ${LEMBRIX_LICENSE} in packaging/licenses: "
                  "the package's copyright file names it only.")
  set(LEMBRIX_LICENSE_PARAGRAPH "License: ${LEMBRIX_LICENSE}")
endif()
string(SUBSTRING "${LEMBRIX_RELEASE_DATE}" 0 4 LEMBRIX_RELEASE_YEAR)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
execute_process(COMMAND date -u -R -d "${LEMBRIX_RELEASE_DATE} 12:00:00"
  OUTPUT_VARIABLE LEMBRIX_RELEASE_TIME OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
# Debian wants it compressed at the highest level, with no name or time inside.
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lembrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${LEMBRIX_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${LEMBRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LEMBRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LEMBRIX_PRODUCT_PAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop appointment reminder in Brazilian Portuguese")
set(CPACK_PACKAGE_DESCRIPTION "\
Lembrix keeps a table of appointments (a day, a time and a short description)
and reminds of each one in the very second it falls due, with a sound and a
reminder window, also while it waits as an icon in the notification area.
It starts with the session. The whole interface is in Brazilian Portuguese.
.
The companion tool lembrix-db checks, lists, imports and exports the table
(iCalendar, CSV) and keeps it in step with a CalDAV calendar.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link come from dpkg-shlibdeps. What they open or
# read at run time is named here: Liberation Sans (the windows are laid out for
# Arial's widths) and Qt's platform plugins are needed; the desktop's sounds
# (libcanberra is opened at the first beep; without it the X bell rings), Qt's
# own translations and its Wayland plugin are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libcanberra0, sound-theme-freedesktop, qt6-translations-l10n, qt6-wayland")
include(CPack)
