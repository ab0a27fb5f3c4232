# Run by CTest when it loads the tests of one GoogleTest executable: lists
# the executable's test suites and registers one CTest test per suite.
# A process per suite rather than per test keeps the start-up cost of the
# sanitizers and of the JavaScript engine from dominating the run.
#
# Expects: VOREL_EXE, VOREL_NAME, VOREL_ENV (list), VOREL_LABELS, VOREL_TIMEOUT.

if(NOT EXISTS "${VOREL_EXE}")
  add_test(${VOREL_NAME}_NOT_BUILT "${VOREL_EXE}")
  return()
endif()

execute_process(
  COMMAND /usr/bin/env ${VOREL_ENV} "${VOREL_EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_result
  TIMEOUT 120)
if(NOT listing_result EQUAL 0)
  # The test fails with the listing's own output, so the cause is visible.
  add_test(${VOREL_NAME}_LISTING_FAILED /usr/bin/env ${VOREL_ENV} "${VOREL_EXE}" --gtest_list_tests)
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end their name with a dot;
  # typed and value-parameterised suites may carry a comment after it.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(test_name "${VOREL_NAME}.${suite}")
    add_test("${test_name}" /usr/bin/env ${VOREL_ENV} "${VOREL_EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties("${test_name}" PROPERTIES TIMEOUT "${VOREL_TIMEOUT}")
    if(VOREL_LABELS)
      set_tests_properties("${test_name}" PROPERTIES LABELS "${VOREL_LABELS}")
    endif()
  endif()
endforeach()
