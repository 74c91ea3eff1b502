# ZUNO_SANITIZE: every target with AddressSanitizer and UndefinedBehaviorSanitizer.
# The first report ends the process, so a finding fails its test instead of
# scrolling past in the log.
option(ZUNO_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ZUNO_SANITIZE)
  # GCC leaves float-cast-overflow out of "undefined"; a stored real read as an integer needs it.
  set(ZUNO_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  # -O1, as the sanitizers advise: reports stay exact and the build is faster.
  add_compile_options(${ZUNO_SANITIZER_FLAGS} -O1)
  add_link_options(${ZUNO_SANITIZER_FLAGS})

  # What the tests run with, as a file to source before ctest: ctest hands its
  # environment to the tests and to their discovery (which runs each binary too).
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer.env
    "export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1\n"
    "export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1\n"
    "export LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0\n")
endif()
