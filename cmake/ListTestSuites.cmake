# Registers a GoogleTest program's test suites with CTest, one CTest test per suite: the suite's
# cases run in one process, as the program runs them on its own. Run after each link of the
# program (cmake -P) with TEST_TARGET, TEST_EXECUTABLE and CTEST_FILE set.
#
# A process per suite, not per case: each start of an instrumented test program costs about half a
# second of processor time (loading, the sanitizers' set-up and leak check, Qt's start), which over
# a thousand cases was a sixth of the suite's run.
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listed
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${status}):\n${listed}\n${errors}")
endif()

# A suite's line is its name and a dot ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); its
# cases follow, indented.
# A suite's cost is its number of cases, so that a run without timings of an earlier one starts the
# large suites first and does not end waiting on one of them.
string(REPLACE ";" "," listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(content "")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listed}")
endif()
foreach(suite IN LISTS suites)
  set(name "${TEST_TARGET}:${suite}")
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen COST ${cases_${suite}})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
