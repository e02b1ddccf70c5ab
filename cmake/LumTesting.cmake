# lum_add_test(<target> SOURCES ... [LIBS ...] [QT] [LABELS ...] [TIMEOUT s] [ENV ...])
#
# One GoogleTest program per concern. Every test program runs with HOME and the XDG folders pointed at a
# fresh temporary folder (done by the shared test main), the offscreen Qt platform and a UTF-8 locale.
# QT selects the test main that creates the Qt application object.
include(GoogleTest)

function(lum_add_test target)
  if(NOT LUM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${target} PRIVATE lum_qttestmain)
  else()
    target_link_libraries(${target} PRIVATE lum_testmain)
  endif()
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set(asan_options "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "LANG=C.UTF-8"
    "LC_ALL=C.UTF-8"
    "LUM_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "LUM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "ASAN_OPTIONS=${asan_options}"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    ${T_ENV})
  # The discovered tests' property lists lose their separators on the way, so the environment reaches
  # each test through "cmake -E env" placed before the test program (discovery runs the same way).
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(GET T_LABELS 0 label)
    list(APPEND properties LABELS ${label})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
