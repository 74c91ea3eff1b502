# ZUNO_FUZZ: the fuzz targets as libFuzzer programs. libFuzzer comes with clang
# only, so this build is clang's (CC=clang CXX=clang++, into build-fuzz/ by
# scripts/fuzz); everything it builds is instrumented for coverage and checked
# by AddressSanitizer and UndefinedBehaviorSanitizer.
option(ZUNO_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)

if(ZUNO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZUNO_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
  endif()
  if(ZUNO_SANITIZE)
    message(FATAL_ERROR "ZUNO_FUZZ brings its own sanitizers: leave ZUNO_SANITIZE off")
  endif()
  # Without the function-type check: clang 14 cannot emit its prologue data for
  # split coroutines under coverage ("Cannot represent a difference across sections").
  set(ZUNO_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${ZUNO_FUZZ_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
