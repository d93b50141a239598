# Fonts installed by scripts/install-deps from the npm registry into .deps/npm; copied beside the
# application library at build time. A missing font folder is not an error: the UI falls back to
# DejaVu.
set(VELMORA_NPM_DIR "${CMAKE_SOURCE_DIR}/.deps/npm/node_modules" CACHE PATH "npm packages folder")
set(VELMORA_FONT_DIR "${VELMORA_DATA_DIR}/fonts")
file(MAKE_DIRECTORY "${VELMORA_FONT_DIR}")
foreach(_family rubik nunito)
  file(GLOB _fonts CONFIGURE_DEPENDS
    "${VELMORA_NPM_DIR}/@fontsource/${_family}/files/${_family}-cyrillic-*-normal.woff"
    "${VELMORA_NPM_DIR}/@fontsource/${_family}/files/${_family}-latin-*-normal.woff")
  foreach(_f ${_fonts})
    get_filename_component(_n "${_f}" NAME)
    configure_file("${_f}" "${VELMORA_FONT_DIR}/${_n}" COPYONLY)
  endforeach()
endforeach()
