# Warnings for our own targets: velmora_warnings(<target>).
function(velmora_warnings target)
  # -Wsubobject-linkage: g++ 12 reports coroutine frames that hold file-local types as soon as unity
  # builds put several files together (a false positive for our single-definition code).
  # -Wmaybe-uninitialized: g++ 12 at -O2 reports engaged std::optional values inlined through
  # nlohmann::json and Qt containers (false positives that come and go with unity batching).
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage -Wno-maybe-uninitialized)
  endif()
  if(VELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
