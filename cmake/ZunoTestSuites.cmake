# One ctest test per GoogleTest suite: one process runs `Suite.*`. Starting a
# test program (Qt, the layers' libraries, under the sanitizers their shadow
# memory and the leak scan at exit) costs more than most cases take, so one
# process per case spent most of the run starting processes. A failing suite's
# output names its failing cases, as GoogleTest prints them.
#
# The suites are listed just before ctest runs them, as gtest_discover_tests'
# PRE_TEST mode does, so the listing runs with ctest's environment (the
# sanitizers' options).
set(ZUNO_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZunoTestSuitesList.cmake)

# zuno_add_test_suites(target PREFIX name [TIMEOUT seconds] [PROPERTIES name value ...]):
# the tests are named PREFIX/Suite (two programs may hold suites of the same name).
function(zuno_add_test_suites target)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT" "PROPERTIES" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${base}_tests.cmake]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(ZUNO_SUITES_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(ZUNO_SUITES_OUTPUT [==[${base}_tests.cmake]==])\n"
    "    set(ZUNO_SUITES_PREFIX [==[${ARG_PREFIX}]==])\n"
    "    set(ZUNO_SUITES_TIMEOUT [==[${ARG_TIMEOUT}]==])\n"
    "    set(ZUNO_SUITES_PROPERTIES [==[${ARG_PROPERTIES}]==])\n"
    "    include([==[${ZUNO_TEST_SUITES_SCRIPT}]==])\n"
    "  endif()\n"
    "  include([==[${base}_tests.cmake]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
