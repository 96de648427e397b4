# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where, and the Debian package CPack makes of it (scripts/package).
include(GNUInstallDirs)

set(DORVO_APP_ID "app.dorvo.Dorvo")
set(packaging "${PROJECT_SOURCE_DIR}/packaging")
set(resources "${PROJECT_SOURCE_DIR}/resources")

install(TARGETS dorvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The mascot's pictures; the program finds them at <its folder>/../share/dorvo.
install(FILES "${resources}/Dorvo.png" "${resources}/DorvoRig.png" "${resources}/DorvoFaceClean.png"
              "${resources}/DorvoExpression.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvo)
# The entry names the program by its absolute path: KWin grants its fake input (the pointer on a Wayland
# session) to the program an entry names that way.
configure_file("${packaging}/${DORVO_APP_ID}.desktop.in" "${CMAKE_CURRENT_BINARY_DIR}/${DORVO_APP_ID}.desktop" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${DORVO_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${packaging}/${DORVO_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${resources}/artwork/Dorvo.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME "${DORVO_APP_ID}.svg")
install(DIRECTORY "${resources}/icons/" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Debian wants the manual page and the changelog compressed, reproducibly (no name or time in the header).
find_program(GZIP gzip REQUIRED)
foreach(pair "dorvo.1|dorvo.1.gz" "changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 compressed)
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${compressed}"
        COMMAND ${GZIP} -9nc "${packaging}/${source}" > "${CMAKE_CURRENT_BINARY_DIR}/${compressed}"
        DEPENDS "${packaging}/${source}" VERBATIM)
    list(APPEND compressed_files "${CMAKE_CURRENT_BINARY_DIR}/${compressed}")
endforeach()
# The tray's icon theme, drawn by the program's own code: the tray item names <datadir>/dorvo/icons to hosts as
# its IconThemePath (hicolor/index.theme, <n>x<n>/status and scalable/status, colour and -symbolic).
set(tray_theme "${CMAKE_CURRENT_BINARY_DIR}/tray-icons")
add_custom_command(OUTPUT "${tray_theme}/hicolor/index.theme"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${tray_theme}"
    COMMAND dorvo-tray-icons "${tray_theme}"
    DEPENDS dorvo-tray-icons VERBATIM)
add_custom_target(dorvo_packaging_files ALL DEPENDS ${compressed_files} "${tray_theme}/hicolor/index.theme")
install(DIRECTORY "${tray_theme}/" DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvo/icons)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/dorvo.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Dorvo is its own upstream: a native package, whose changelog is changelog.gz.
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz" "${packaging}/copyright"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dorvo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep-awake utility for the tray, with a koala on shift")
# The extended description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Dorvo lives in the desktop's tray and keeps the computer awake while a shift
works: he nudges the pointer a few points at an interval (through XTEST on
X11; on Wayland through the compositor's virtual pointer, KWin's fake input,
GNOME's remote desktop or the desktop portal), holds the desktop's idle-sleep
inhibitor (desktop portal, session manager or logind), or both.

Shifts start by hand (a length, an exact finish time, until an app quits) or
by themselves: on a weekly roster, while an app runs, while an external
display is connected or a named volume is mounted. Power guards, a global
shortcut, snooze, profiles and an owner-only settings export are included.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Dorvo team <team@dorvo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-manrope")
# `gio launch` opens app-rule apps from their desktop entries; Qt's Wayland plugin puts Dorvo's windows on the
# compositor itself (without it they need XWayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin, xdg-desktop-portal, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
