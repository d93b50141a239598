# velmora_add_test(<name> SOURCES <files...> [LIBS <targets...>] [XVFB] [DBUS] [CERTS] [SMALLFS] [WEB] [TIMEOUT <s>]
#                  [LABELS <l...>])
#
# One QtTest executable registered with CTest. Every test runs through tests/support/run-test, which
# gives it a private HOME and XDG folders, QT_QPA_PLATFORM=offscreen, and, on request, a real X
# server (XVFB: GL and web-engine tests) or a private D-Bus session (DBUS). CERTS: the test runs in a
# mount namespace of its own with a private copy of the system's certificate folder it may add
# roots to (VELMORA_TEST_SYSTEM_CERTS names it; needs root, as in CI; elsewhere the variable is unset).
# SMALLFS: the test runs in a mount namespace of its own with a small tmpfs it may fill
# (VELMORA_TEST_SMALL_FS names it; the same rights as CERTS).
# WEB: the test creates web engine pages: it is built with the web engine (velmora_test_web_engine,
# which gives the engine to WebEngineLoader), carries the label "web-engine", and runs without
# AddressSanitizer's new/delete size check, which the engine's own code trips. Every other test has
# no engine to load (its pages with a web view show their failed state) and keeps that check.
# Tests link velmora_test_support (which brings the application library) unless LIBS says otherwise,
# and then share its precompiled Qt headers (VELMORA_TEST_PCH).
function(velmora_add_test name)
  cmake_parse_arguments(T "XVFB;DBUS;CERTS;SMALLFS;WEB;NO_SUPPORT" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  velmora_warnings(${name})
  target_compile_options(${name} PRIVATE ${VELMORA_TEST_OPTIMIZE})
  if(NOT T_NO_SUPPORT)
    target_link_libraries(${name} PRIVATE velmora_test_support)
    if(VELMORA_TEST_PCH)
      target_precompile_headers(${name} REUSE_FROM velmora_test_support)
      # Each test includes its own moc output, which leaves the generated mocs file empty: loading
      # the shared header for it alone took a second per test.
      set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(T_WEB)
    target_link_libraries(${name} PRIVATE velmora_test_web_engine)
    list(APPEND T_LABELS web-engine)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/bin")
  set(mode "plain")
  if(T_XVFB AND T_DBUS)
    set(mode "xvfb-dbus")
  elseif(T_XVFB)
    set(mode "xvfb")
  elseif(T_DBUS)
    set(mode "dbus")
  endif()
  if(T_CERTS)
    string(APPEND mode "+certs")
  endif()
  if(T_SMALLFS)
    string(APPEND mode "+smallfs")
  endif()
  if(T_WEB)
    string(APPEND mode "+web")
  endif()
  add_test(NAME ${name}
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/support/run-test" ${mode} $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMORA_BIN_DIR=${VELMORA_BIN_DIR}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# velmora_add_test_dir([NO_SUPPORT] [LIBS <targets...>])
#
# Registers every tst_*.cpp of the calling folder as its own test. A test's options come from a
# marker line in the file, e.g.
#   // velmora-test: xvfb dbus timeout=300 sources=helper.cpp libs=Qt6::HttpServer lock=mpv
# (xvfb / dbus / certs / smallfs / web as in velmora_add_test; sources are relative to the folder). A test area's
# CMakeLists.txt is then just: velmora_add_test_dir(). NO_SUPPORT: the tests link neither the
# application library nor its fixtures (the embedder and runner areas).
function(velmora_add_test_dir)
  cmake_parse_arguments(D "NO_SUPPORT" "" "LIBS" ${ARGN})
  set(_no_support "")
  if(D_NO_SUPPORT)
    set(_no_support NO_SUPPORT)
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  foreach(_t ${_tests})
    get_filename_component(_name "${_t}" NAME_WE)
    file(STRINGS "${_t}" _marker REGEX "^// velmora-test:" LIMIT_COUNT 1)
    set(_opts "")
    set(_sources "${_t}")
    set(_libs ${D_LIBS})
    set(_timeout "")
    set(_lock "")
    if(_marker)
      string(REGEX REPLACE "^// velmora-test:[ ]*" "" _marker "${_marker}")
      separate_arguments(_words UNIX_COMMAND "${_marker}")
      foreach(_w ${_words})
        if(_w STREQUAL "xvfb")
          list(APPEND _opts XVFB)
        elseif(_w STREQUAL "dbus")
          list(APPEND _opts DBUS)
        elseif(_w STREQUAL "certs")
          list(APPEND _opts CERTS)
        elseif(_w STREQUAL "smallfs")
          list(APPEND _opts SMALLFS)
        elseif(_w STREQUAL "web")
          list(APPEND _opts WEB)
        elseif(_w MATCHES "^timeout=([0-9]+)$")
          set(_timeout TIMEOUT ${CMAKE_MATCH_1})
        elseif(_w MATCHES "^sources=(.+)$")
          string(REPLACE "," ";" _extra "${CMAKE_MATCH_1}")
          foreach(_e ${_extra})
            list(APPEND _sources "${CMAKE_CURRENT_SOURCE_DIR}/${_e}")
          endforeach()
        elseif(_w MATCHES "^lock=(.+)$")
          # Tests holding the same lock never run at the same time (heavy real players).
          set(_lock "${CMAKE_MATCH_1}")
        elseif(_w MATCHES "^libs=(.+)$")
          string(REPLACE "," ";" _extra "${CMAKE_MATCH_1}")
          list(APPEND _libs ${_extra})
        endif()
      endforeach()
    endif()
    velmora_add_test(${_name} SOURCES ${_sources} LIBS ${_libs} ${_no_support} ${_opts} ${_timeout})
    if(_lock)
      set_tests_properties(${_name} PROPERTIES RESOURCE_LOCK "${_lock}")
    endif()
  endforeach()
endfunction()
