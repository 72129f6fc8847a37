# Installing Velmora and packing it as a Debian package (CPack, DEB generator).
#
# Only the component "velmora" is installed and packed: the executable, its
# desktop entry, icon and AppStream metadata. Tests, benchmarks, the sandbox
# and the static libraries have no install rules; should one of them get one,
# it stays out of the package unless it joins this component.
#
#   cmake --install build --component velmora --prefix /tmp/velmora
#   cpack --config build/CPackConfig.cmake -B OUTDIR   -> OUTDIR/velmora_<version>_<arch>.deb
#
# tools/package builds the package from a Release tree of its own (build-package);
# tools/check_package packs an already built tree and checks the result.
include(GNUInstallDirs)

set(VELMORA_APP_ID io.github.velmora.Velmora)
set(velmora_packaging_dir ${CMAKE_CURRENT_LIST_DIR})

# Qt's standard project setup gives installed executables the run path
# $ORIGIN:$ORIGIN/../lib; the packaged one finds its libraries where Debian puts them.
set_target_properties(velmora PROPERTIES INSTALL_RPATH "")
install(TARGETS velmora
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT velmora)
install(FILES ${velmora_packaging_dir}/${VELMORA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT velmora)
install(FILES ${velmora_packaging_dir}/velmora.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT velmora)
install(FILES ${velmora_packaging_dir}/${VELMORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT velmora)

set(CPACK_GENERATOR DEB)
# One package holding the one component.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};velmora;/")
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "divides the grading work of a Canvas course among its staff")
# Lines of the Debian description stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
"Velmora is a desktop application for the teaching staff of Canvas LMS courses.
It reads a course's assignments, students, groups and submissions from Canvas
and lets the staff set how each assignment is graded, claim or divide students
and groups among themselves, follow each grader's queue of ungraded work and
save a report of the staff's work as PDF. The Canvas token is kept in the
system keyring (Secret Service).")
# The executable is built RelWithDebInfo by tools/test; the package carries no
# debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries come from dpkg-shlibdeps. What it cannot see: the QML modules
# the screens import (QtQuick, QtQuick.Controls with its Material style,
# QtQuick.Layouts, QtQuick.Dialogs) and those they import in turn (QtQml,
# QtQml.WorkerScript, QtQuick.Templates, QtQuick.Window, and Qt.labs.folderlistmodel
# for the file dialog drawn in QML where the desktop offers none), the fonts of
# the theme and of emoji (in colour on the screen, in outline in the PDF report,
# which cannot carry colour glyphs), and libsecret, which qtkeychain opens at run time to reach the
# keyring. tools/check_package starts the packed executable with these QML
# modules and no others.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, \
qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, \
qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, \
fonts-roboto, fonts-material-design-icons-iconfont, fonts-noto-color-emoji, fonts-symbola, \
libsecret-1-0")
# Wayland sessions (without it the app runs through XWayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

include(CPack)
