# The application's version: the project version plus a build number (a cache setting), written
# to the generated header velmora_version.h for both runners and the application library:
#   VELMORA_VERSION_TEXT    "<major>.<minor>.<patch>+<build>" ("<major>.<minor>.<patch>" without a build)
#   VELMORA_VERSION_COMMAS  <major>,<minor>,<patch>,<build or 0>  (the Windows version block)
set(VELMORA_BUILD_NUMBER "590" CACHE STRING "Build number of the application (digits; empty: none)")
if(NOT VELMORA_BUILD_NUMBER MATCHES "^[0-9]*$")
  message(FATAL_ERROR "VELMORA_BUILD_NUMBER must be digits, got '${VELMORA_BUILD_NUMBER}'")
endif()
set(_text "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(_build 0)
if(NOT VELMORA_BUILD_NUMBER STREQUAL "")
  string(APPEND _text "+${VELMORA_BUILD_NUMBER}")
  set(_build "${VELMORA_BUILD_NUMBER}")
endif()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/velmora_version.h"
  CONTENT "// Generated from the project version and VELMORA_BUILD_NUMBER. Do not edit.
#pragma once
#define VELMORA_VERSION_TEXT \"${_text}\"
#define VELMORA_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${_build}
")
