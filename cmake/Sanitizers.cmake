# Sanitizer and fuzzing builds (presets asan, tsan, fuzz).
set(ORDAVIN_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
option(ORDAVIN_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(ORDAVIN_BUILD_HOST "Build the GTK host, the program and the harness" ON)

if(ORDAVIN_SANITIZE)
  add_compile_options(-fsanitize=${ORDAVIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ORDAVIN_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis gives false maybe-uninitialized reports on instrumented code.
    target_compile_options(ordavin_warnings INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
if(ORDAVIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORDAVIN_FUZZ needs clang (libFuzzer)")
  endif()
  # Everything is instrumented for coverage; only the fuzz executables link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
