# Fonts installed by scripts/install-deps from the npm registry into .deps/npm; unpacked from WOFF
# into plain font files beside the application library at configure time (the font database
# then reads them without inflating them at every start). Without python3 the WOFF files are
# copied as they are. A missing font folder is not an error: the UI falls back to DejaVu.
set(VELMORA_NPM_DIR "${CMAKE_SOURCE_DIR}/.deps/npm/node_modules" CACHE PATH "npm packages folder")
set(VELMORA_FONT_DIR "${VELMORA_DATA_DIR}/fonts")
file(MAKE_DIRECTORY "${VELMORA_FONT_DIR}")
find_program(VELMORA_PYTHON3 python3)
set(_unpack "${CMAKE_SOURCE_DIR}/scripts/woff-to-sfnt")
foreach(_family rubik nunito)
  file(GLOB _fonts CONFIGURE_DEPENDS
    "${VELMORA_NPM_DIR}/@fontsource/${_family}/files/${_family}-cyrillic-*-normal.woff"
    "${VELMORA_NPM_DIR}/@fontsource/${_family}/files/${_family}-latin-*-normal.woff")
  foreach(_f ${_fonts})
    get_filename_component(_n "${_f}" NAME_WE)
    set(_out "${VELMORA_FONT_DIR}/${_n}.ttf")
    set(_converted FALSE)
    if(VELMORA_PYTHON3)
      set(_converted TRUE)
      if(NOT EXISTS "${_out}" OR "${_f}" IS_NEWER_THAN "${_out}" OR "${_unpack}" IS_NEWER_THAN "${_out}")
        execute_process(COMMAND "${VELMORA_PYTHON3}" "${_unpack}" "${_f}" "${_out}" RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
          file(REMOVE "${_out}")
          set(_converted FALSE)
        endif()
      endif()
    endif()
    if(_converted)
      file(REMOVE "${VELMORA_FONT_DIR}/${_n}.woff")
    else()
      configure_file("${_f}" "${VELMORA_FONT_DIR}/${_n}.woff" COPYONLY)
    endif()
  endforeach()
endforeach()
