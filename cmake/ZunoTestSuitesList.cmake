# Lists a test program's suites and writes one add_test per suite into
# ZUNO_SUITES_OUTPUT. Included by the ctest file of zuno_add_test_suites, with
# ZUNO_SUITES_EXECUTABLE, ZUNO_SUITES_PREFIX (the tests' name prefix),
# ZUNO_SUITES_TIMEOUT (seconds a suite may take, at least) and
# ZUNO_SUITES_PROPERTIES set.
execute_process(
  COMMAND ${ZUNO_SUITES_EXECUTABLE} --gtest_list_tests
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${ZUNO_SUITES_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = …"),
# their cases are indented below them.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND DEFINED cases_${suite})
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endif()
endforeach()

set(properties "")
foreach(item IN LISTS ZUNO_SUITES_PROPERTIES)
  string(APPEND properties " [==[${item}]==]")
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  if(cases_${suite} EQUAL 0)
    continue()
  endif()
  # The slowest case may take the whole base time-out; every other case adds
  # a few seconds.
  math(EXPR timeout "${ZUNO_SUITES_TIMEOUT} + 10 * (${cases_${suite}} - 1)")
  # Until ctest has timed a run, the suites with the most cases start first.
  string(APPEND script
    "add_test([==[${ZUNO_SUITES_PREFIX}/${suite}]==] [==[${ZUNO_SUITES_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${ZUNO_SUITES_PREFIX}/${suite}]==] PROPERTIES TIMEOUT ${timeout} COST ${cases_${suite}}${properties})\n")
endforeach()
file(WRITE ${ZUNO_SUITES_OUTPUT} "${script}")
