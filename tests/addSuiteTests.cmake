# Run by ctest (the unit test directory's TEST_INCLUDE_FILES): adds one test
# per suite of the unit test executable, which runs that suite's cases in one
# process (--gtest_filter=Suite.*). One process a case cost more than the
# cases themselves: every start brings up the console, a GL context or a
# window. The list of suites is read from the executable when it is newer
# than the list kept beside it.
#
# Set by the including file: EXE, WORKDIR, LIST_FILE, TIMEOUT, ENVIRONMENT.
#
# Labels and locks, by suite name:
#   Network*                       label "net" (sockets on 127.0.0.1)
#   Scripts/ScriptCorpus           label "script" (tests/scripts/*.cs)
#   XInput*, */CanvasReadBackTest  label "unit", one at a time (RESOURCE_LOCK
#                                  x-keyboard): side by side they would take
#                                  the shared X server's keyboard focus, and
#                                  the layout one of them sets, from each
#                                  other; a window a read-back test opens
#                                  could cover one being clicked
#   anything else                  label "unit"

if(NOT EXISTS "${EXE}")
  add_test(UnitTestsNotBuilt "${CMAKE_COMMAND}" -E echo "${EXE} is not built")
  set_tests_properties(UnitTestsNotBuilt PROPERTIES WILL_FAIL TRUE)
  return()
endif()

if(NOT EXISTS "${LIST_FILE}" OR "${EXE}" IS_NEWER_THAN "${LIST_FILE}")
  execute_process(COMMAND "${EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKDIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listingErrors
    RESULT_VARIABLE listed
    TIMEOUT 600)
  if(NOT listed EQUAL 0)
    file(REMOVE "${LIST_FILE}")
    add_test(UnitTestsNotListed "${CMAKE_COMMAND}" -E echo "${EXE} --gtest_list_tests failed (${listed}): ${listingErrors}")
    set_tests_properties(UnitTestsNotListed PROPERTIES WILL_FAIL TRUE)
    return()
  endif()
  # Suite lines start in the first column and end with '.'; the cases below
  # them are indented. Parameterized suites carry a comment after the name.
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  string(REPLACE ";" "\n" suiteLines "${suites}")
  file(WRITE "${LIST_FILE}" "${suiteLines}\n")
endif()

file(STRINGS "${LIST_FILE}" suites)
foreach(suite IN LISTS suites)
  set(labels unit)
  set(lock "")
  if(suite MATCHES "^Network")
    set(labels net)
  elseif(suite STREQUAL "Scripts/ScriptCorpus")
    set(labels script)
  elseif(suite MATCHES "^XInput" OR suite MATCHES "/CanvasReadBackTest$")
    set(lock x-keyboard)
  endif()
  add_test("${suite}" "${EXE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES
    LABELS "${labels}"
    WORKING_DIRECTORY "${WORKDIR}"
    ENVIRONMENT "${ENVIRONMENT}"
    TIMEOUT ${TIMEOUT})
  if(lock)
    # The tests that hold the X server's keyboard run one after another:
    # started first, their chain runs beside the rest instead of after it.
    set_tests_properties("${suite}" PROPERTIES RESOURCE_LOCK ${lock} COST 1000)
  endif()
endforeach()
