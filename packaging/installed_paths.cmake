# Run by `cmake --install` (and so by the package build) for the files that
# name installed paths: they are written for the prefix being installed into,
# which `--prefix` or the package may set apart from the one configured.
# Given: LEMBRIX_SOURCE_DIR and the GNUInstallDirs directories LEMBRIX_BINDIR,
# LEMBRIX_DATADIR, LEMBRIX_DOCDIR and LEMBRIX_SYSCONFDIR.

# A directory under the prefix being installed into. The system configuration
# directory of the prefixes / and /usr is /etc, as GNUInstallDirs has it.
macro(lembrix_full_dir var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}")
  elseif("${dir}" STREQUAL "etc" AND CMAKE_INSTALL_PREFIX MATCHES "^/(usr/?)?$")
    set(${var} "/etc")
  else()
    string(REGEX REPLACE "/$" "" ${var} "${CMAKE_INSTALL_PREFIX}")
    set(${var} "${${var}}/${dir}")
  endif()
endmacro()

# Records a file this script put in place, as install() does.
macro(lembrix_installed path)
  message(STATUS "Installing: $ENV{DESTDIR}${path}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${path}")
endmacro()

lembrix_full_dir(bindir "${LEMBRIX_BINDIR}")
lembrix_full_dir(datadir "${LEMBRIX_DATADIR}")
lembrix_full_dir(docdir "${LEMBRIX_DOCDIR}")
lembrix_full_dir(sysconfdir "${LEMBRIX_SYSCONFDIR}")

# The sync service runs the installed tool and points to the installed README.
set(LEMBRIX_FULL_BINDIR "${bindir}")
set(LEMBRIX_DOC_README "${docdir}/README.md")
lembrix_full_dir(unitdir "lib/systemd/user")
configure_file("${LEMBRIX_SOURCE_DIR}/resources/lembrix-sync.service.in"
  "$ENV{DESTDIR}${unitdir}/lembrix-sync.service" @ONLY)
lembrix_installed("${unitdir}/lembrix-sync.service")

# The session's autostart entry is a link to the session's entry in the
# program's data folder, so removing the program's files takes the autostart
# away too (a package's regular files under /etc stay behind as configuration).
# The link is relative inside one tree, absolute from /etc into /usr.
set(entry "${datadir}/lembrix/org.example.lembrix.desktop")
set(autostart "${sysconfdir}/xdg/autostart")
string(REGEX MATCH "^/[^/]*" entry_top "${entry}")
string(REGEX MATCH "^/[^/]*" autostart_top "${autostart}")
if(entry_top STREQUAL autostart_top)
  file(RELATIVE_PATH target "${autostart}" "${entry}")
else()
  set(target "${entry}")
endif()
file(MAKE_DIRECTORY "$ENV{DESTDIR}${autostart}")
file(REMOVE "$ENV{DESTDIR}${autostart}/org.example.lembrix.desktop")
file(CREATE_LINK "${target}" "$ENV{DESTDIR}${autostart}/org.example.lembrix.desktop" SYMBOLIC)
lembrix_installed("${autostart}/org.example.lembrix.desktop")
