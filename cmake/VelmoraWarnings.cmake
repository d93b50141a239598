# Warnings for our own targets: velmora_warnings(<target>).
function(velmora_warnings target)
  # -Wsubobject-linkage: g++ 12 reports coroutine frames that hold file-local types as soon as unity
  # builds put several files together (a false positive for our single-definition code).
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers -Wno-subobject-linkage)
  if(VELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
