# Fonts installed by scripts/install-deps from the npm registry into .deps/npm: one complete font
# file per family and weight (Latin and Cyrillic in one face), copied beside the application library
# at configure time. Only the weights the UI uses are shipped: every registered file costs start-up
# time. A missing font folder is not an error: the UI falls back to DejaVu.
set(VELMORA_NPM_DIR "${CMAKE_SOURCE_DIR}/.deps/npm/node_modules" CACHE PATH "npm packages folder")
set(VELMORA_FONT_DIR "${VELMORA_DATA_DIR}/fonts")
file(MAKE_DIRECTORY "${VELMORA_FONT_DIR}")
set(_shipped "")
set(_weights 400Regular 500Medium 600SemiBold 700Bold 800ExtraBold)
foreach(_family Rubik Nunito)
  string(TOLOWER "${_family}" _package)
  foreach(_w ${_weights})
    set(_f "${VELMORA_NPM_DIR}/@expo-google-fonts/${_package}/${_w}/${_family}_${_w}.ttf")
    if(EXISTS "${_f}")
      configure_file("${_f}" "${VELMORA_FONT_DIR}/${_family}_${_w}.ttf" COPYONLY)
      list(APPEND _shipped "${VELMORA_FONT_DIR}/${_family}_${_w}.ttf")
    endif()
  endforeach()
endforeach()
# Files of earlier font sets left in the folder would be registered too.
file(GLOB _present "${VELMORA_FONT_DIR}/*")
foreach(_p ${_present})
  if(NOT _p IN_LIST _shipped)
    file(REMOVE "${_p}")
  endif()
endforeach()
