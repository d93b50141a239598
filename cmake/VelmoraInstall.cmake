# `cmake --install <build> [--prefix <p>]` on Linux:
#   <p>/lib/velmora/velmora2            the executable, with data/ beside it (it finds
#   <p>/lib/velmora/data/libapp.so        data/libapp.so next to its own real path), the web
#   <p>/lib/velmora/data/libweb.so        library it loads on first use, and the fonts
#   <p>/lib/velmora/data/fonts/
#   <p>/bin/velmora2                    a relative symbolic link to the executable
#   <p>/share/applications/velmora2.desktop      Exec=velmora2 %u, the deep-link scheme's handler
#   <p>/share/icons/hicolor/scalable/apps/velmora2.svg
# A link of the app's scheme opened on the desktop starts velmora2 with the link; a second start
# hands it to the running instance.
include(GNUInstallDirs)
set(VELMORA_INSTALL_APP_DIR "${CMAKE_INSTALL_LIBDIR}/velmora")

install(TARGETS velmora2 RUNTIME DESTINATION "${VELMORA_INSTALL_APP_DIR}")
install(TARGETS app web LIBRARY DESTINATION "${VELMORA_INSTALL_APP_DIR}/data")
install(DIRECTORY "${VELMORA_DATA_DIR}/fonts" DESTINATION "${VELMORA_INSTALL_APP_DIR}/data")

file(RELATIVE_PATH _velmora_bin_to_app "/${CMAKE_INSTALL_BINDIR}" "/${VELMORA_INSTALL_APP_DIR}/velmora2")
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(CREATE_LINK \"${_velmora_bin_to_app}\" \"\${_bin}/velmora2\" SYMBOLIC)
  message(STATUS \"Installing: \${_bin}/velmora2 -> ${_velmora_bin_to_app}\")
")

if(VELMORA_URL_SCHEME)
  set(VELMORA_DESKTOP_MIME_LINE "MimeType=x-scheme-handler/${VELMORA_URL_SCHEME};")
else()
  set(VELMORA_DESKTOP_MIME_LINE "")
endif()
configure_file("${CMAKE_SOURCE_DIR}/runner/linux/desktop/velmora2.desktop.in"
  "${CMAKE_BINARY_DIR}/generated/velmora2.desktop" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/generated/velmora2.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/app/resources/images/true_logo.svg"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME velmora2.svg)
