# Linux packaging: the AppStream metainfo beside the install rules of the
# program, and a .deb made by CPack from the same install rules:
#   cpack --config build/CPackConfig.cmake -B <folder>
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT TARGET zestwatch)
  return()
endif()

include(GNUInstallDirs)
set(ZEST_APPSTREAM_ID org.zestwatch.zestwatch)
install(FILES ${CMAKE_SOURCE_DIR}/resources/zestwatch.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME ${ZEST_APPSTREAM_ID}.metainfo.xml)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zestwatch)
set(CPACK_PACKAGE_VENDOR "The Zestwatch developers")
set(CPACK_PACKAGE_CONTACT "The Zestwatch developers <developers@zestwatch.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Focus timer, hot corner and sleep prevention in the system tray")
# One paragraph, wrapped for the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zestwatch lives in the notification area and runs a focus timer (four focus"
  "phases with breaks between them), a hot corner that types the first key with"
  "Tab when the pointer rests in the top-left corner of the screen, and sleep"
  "prevention for the display and the system. It can start at login. The hot"
  "corner works on X11 sessions, on KDE Plasma and on wlroots-based Wayland"
  "compositors (sway, Hyprland, labwc, river, Wayfire).")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ZEST_WEBSITE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps (Qt's X11 platform plugin ships
# in libqt6gui6, which the program links; libwayland-client0 and libxkbcommon0
# for the Wayland services). Qt's Wayland platform plugin is loaded at run
# time, so it is named here; the icon folders belong to the hicolor theme.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session | dbus-x11")
include(CPack)
