# lum_add_test(<target> SOURCES ... [LIBS ...] [QT] [LABELS ...] [TIMEOUT s] [ENV ...] [RESOURCE_LOCK name]
#              [EACH_CASE_ALONE] [XCB [MANAGER_CASES <gtest pattern>...]])
#
# One GoogleTest program per concern, run whole as one test of its own name: a sanitizer process costs
# more to start and end than most cases take, and CI runs on two cores. TIMEOUT is each case's limit, kept
# by the shared test main (the program's is that times its number of cases, and the time the watchdog
# needs to print the hanging program's stacks); a failure names its case in the output. One case alone:
# `GTEST_FILTER=Suite.Case ctest -R <program>`. EACH_CASE_ALONE runs every case in a process of its own,
# for programs whose cases need one (state that the code under test keeps once per process).
# QT selects the test main that creates the Qt application object; every program runs with the offscreen
# Qt platform and a UTF-8 locale. XCB runs the program a second time, as the test <target>_xcb (label
# "xcb"), on an X display of its own with a window manager on it (platform/testing/xvfbrun): for widgets
# and windows, whose placing, stacking, framing, activation, hovering and clicks a real X server and the
# manager decide, where the offscreen platform takes them on trust. Each window manager of the students'
# desktops stacks, focuses, frames and minimises in its own way: MANAGER_CASES names the cases that depend
# on that, which also run under each manager of LUM_TEST_WINDOW_MANAGERS, as <target>_xcb_<manager>
# (labels "xcb" and "managers").
include(GoogleTest)

# Runs a program on an X display of its own, found without a race under ctest -j, with a window manager
# (openbox) on it unless told --bare (see the script).
get_filename_component(LUM_XVFB_RUN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../platform/testing/xvfbrun ABSOLUTE)
find_program(LUM_XVFB Xvfb)
if(LUM_BUILD_TESTS AND NOT LUM_XVFB)
  message(WARNING "Xvfb not found: the test programs' runs on an X display (<program>_xcb, label xcb) are left out")
endif()
find_program(LUM_OPENBOX openbox)
find_program(LUM_XPROP xprop)
if(LUM_BUILD_TESTS AND LUM_XVFB AND NOT (LUM_OPENBOX AND LUM_XPROP))
  message(WARNING "openbox or xprop not found (tools/install-deps installs them): the runs on an X display "
                  "fail, as they start a window manager")
endif()

# The window managers the MANAGER_CASES run under besides openbox (platform/testing/xvfbrun names them):
# Xfce's (composing, and reporting a frameless window over the desktop maximised as KDE's does), GNOME's
# flashback manager (composing, and bringing a minimised window back for one of its own that maps) and
# icewm (a light one that keeps its frames' input to itself and focuses a new window of the active one,
# as fluxbox does). tools/install-deps installs them; one that is not installed is left out with a
# warning. The others xvfbrun knows (mutter, kwin, fluxbox, awesome, xfwm4-uncomposed, a name followed by
# "+xcompmgr") run when named here and installed, e.g.
# -DLUM_TEST_WINDOW_MANAGERS="xfwm4;metacity;icewm;kwin;mutter;fluxbox;awesome;icewm+xcompmgr".
# awesome's default rules draw a border round every window and a title bar on normal windows and dialogs
# (the frame animation's own window) and place new windows clear of others, whatever the window asks:
# the cases that compare the screen with what a frameless window draws fail there for that.
set(LUM_TEST_WINDOW_MANAGERS "xfwm4;metacity;icewm" CACHE STRING
    "Window managers the cases that depend on a manager's ways run under, besides openbox")
set(lum_window_manager_programs xfwm4=xfwm4 xfwm4-uncomposed=xfwm4 metacity=metacity mutter=mutter kwin=kwin_x11
    icewm=icewm fluxbox=fluxbox awesome=awesome)
set(LUM_TEST_WINDOW_MANAGERS_FOUND)
if(LUM_BUILD_TESTS AND LUM_XVFB)
  foreach(manager IN LISTS LUM_TEST_WINDOW_MANAGERS)
    # A name followed by "+xcompmgr" runs the stand-alone compositor beside the manager.
    string(REGEX REPLACE "\\+xcompmgr$" "" name "${manager}")
    set(programs)
    foreach(pair IN LISTS lum_window_manager_programs)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 known)
      if(known STREQUAL name)
        list(GET pair 1 programs)
      endif()
    endforeach()
    if(NOT programs)
      message(FATAL_ERROR "LUM_TEST_WINDOW_MANAGERS: unknown window manager ${manager}")
    endif()
    if(NOT name STREQUAL manager)
      list(APPEND programs xcompmgr)
    endif()
    set(missing)
    foreach(program IN LISTS programs)
      find_program(LUM_WM_${program} ${program})
      if(NOT LUM_WM_${program})
        list(APPEND missing ${program})
      endif()
    endforeach()
    if(missing)
      message(WARNING "${missing} not found (tools/install-deps installs the managers the tests run under): the "
                      "cases that depend on a window manager's ways do not run under ${manager}")
    else()
      list(APPEND LUM_TEST_WINDOW_MANAGERS_FOUND ${manager})
    endif()
  endforeach()
endif()

# What a program's ctest limit leaves after its cases' limits: a case over its limit ends the program
# after printing the stacks of its threads through gdb (platform/testing/threadstacks.h).
set(LUM_STACKS_TIME 30)

# The number of cases a program's sources declare: a parametrised case counts as several.
function(lum_count_cases out)
  set(count 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT source MATCHES "\\.(cpp|cc)$" OR NOT EXISTS ${source})
      continue()
    endif()
    file(STRINGS ${source} plain REGEX "^[ \t]*(TEST|TEST_F|TYPED_TEST)\\(")
    file(STRINGS ${source} parametrised REGEX "^[ \t]*(TEST_P|TYPED_TEST_P)\\(")
    list(LENGTH plain n)
    list(LENGTH parametrised p)
    math(EXPR count "${count} + ${n} + 8 * ${p}")
  endforeach()
  if(count EQUAL 0)
    set(count 1)
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# clang's sanitizer runtime names frames only through llvm-symbolizer found on PATH, which Debian installs
# only under a versioned name; without it the reports and the leak suppressions by function name see bare
# addresses. g++'s runtime symbolizes by itself.
set(LUM_SYMBOLIZER_ENV)
if(LUM_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  find_program(LUM_LLVM_SYMBOLIZER NAMES llvm-symbolizer-14 llvm-symbolizer)
  if(LUM_LLVM_SYMBOLIZER)
    set(LUM_SYMBOLIZER_ENV "ASAN_SYMBOLIZER_PATH=${LUM_LLVM_SYMBOLIZER}")
  else()
    message(WARNING "llvm-symbolizer not found: sanitizer reports will show addresses only")
  endif()
endif()

# The environment of every test program, followed by the extra variables given. In the sanitizer build
# every program the tests run, the test program and what it starts, is leak-checked at its end with the
# system libraries it closed still loaded (platform/testing/systemlibrarieskept.cpp): the library that keeps
# them is preloaded, ahead of the sanitizer runtime, which must not insist on coming first.
set(LUM_KEPT_LIBRARIES_ENV)
set(LUM_KEPT_LIBRARIES_ASAN)
if(LUM_SANITIZE)
  set(LUM_KEPT_LIBRARIES_ENV "LD_PRELOAD=${CMAKE_BINARY_DIR}/bin/liblum_systemlibrarieskept.so")
  set(LUM_KEPT_LIBRARIES_ASAN ":verify_asan_link_order=0")
endif()
function(lum_test_environment out)
  set(asan_options "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0${LUM_KEPT_LIBRARIES_ASAN}")
  set(${out}
    ${LUM_SYMBOLIZER_ENV}
    ${LUM_KEPT_LIBRARIES_ENV}
    "QT_QPA_PLATFORM=offscreen"
    "LANG=C.UTF-8"
    "LC_ALL=C.UTF-8"
    "LUM_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "LUM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "ASAN_OPTIONS=${asan_options}"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    ${ARGN}
    PARENT_SCOPE)
endfunction()

function(lum_add_test target)
  if(NOT LUM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "QT;EACH_CASE_ALONE;XCB" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;ENV;MANAGER_CASES"
                        ${ARGN})
  add_executable(${target} ${T_SOURCES})
  # Test programs stay out of the unity build: most have a single source, and the sources of the others
  # each keep their own fixtures and helpers under the same short names.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  if(T_QT)
    target_link_libraries(${target} PRIVATE lum_qttestmain)
    target_precompile_headers(${target} REUSE_FROM lum_qttestpch)
  else()
    target_link_libraries(${target} PRIVATE lum_testmain)
    target_precompile_headers(${target} REUSE_FROM lum_testpch)
  endif()
  # The shared precompiled headers' flags and definitions (see platform/testing): position-independent
  # code as Qt's headers ask for, and POCO's definitions, which change nothing on this platform. Only the
  # definitions: linking POCO's library into every test program would block SIGPIPE in all of them (the
  # library does so when it loads) and hide what a test of signal handling must see.
  target_compile_options(${target} PRIVATE -fPIC)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Poco::Foundation,INTERFACE_COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  lum_test_environment(env ${T_ENV})
  set(properties)
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  set(label)
  if(T_LABELS)
    list(GET T_LABELS 0 label)
    list(APPEND properties LABELS ${label})
  endif()
  if(T_XCB AND T_EACH_CASE_ALONE)
    message(FATAL_ERROR "lum_add_test(${target}): XCB runs a program whole, not each case alone")
  endif()
  if(T_EACH_CASE_ALONE)
    # The discovered tests' property lists lose their separators on the way, so the environment reaches
    # each test through "cmake -E env" placed before the test program (discovery runs the same way). Each
    # process runs one case, whose limit is the program's.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
      "${CMAKE_COMMAND};-E;env;${env};LUM_TEST_TIME_LIMIT_S=${T_TIMEOUT}")
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} ${properties})
    return()
  endif()
  lum_count_cases(cases ${T_SOURCES})
  math(EXPR limit "${T_TIMEOUT} * ${cases} + ${LUM_STACKS_TIME}")
  add_test(NAME ${target}
    COMMAND ${CMAKE_COMMAND} -E env ${env} LUM_CASE_TIMEOUT=${T_TIMEOUT} $<TARGET_FILE:${target}>)
  # Programs with more cases start first, so a long one does not run alone at the end.
  set_tests_properties(${target} PROPERTIES TIMEOUT ${limit} COST ${cases} ${properties})
  if(T_XCB AND LUM_XVFB)
    lum_test_environment(xcb_env "QT_QPA_PLATFORM=xcb" ${T_ENV})
    add_test(NAME ${target}_xcb
      COMMAND ${CMAKE_COMMAND} -E env ${xcb_env} LUM_CASE_TIMEOUT=${T_TIMEOUT}
              ${LUM_XVFB_RUN_SCRIPT} $<TARGET_FILE:${target}>)
    set_tests_properties(${target}_xcb PROPERTIES TIMEOUT ${limit} COST ${cases} ${properties})
    # Added after the program's own label, which a second LABELS would replace.
    set_property(TEST ${target}_xcb APPEND PROPERTY LABELS xcb)
    if(T_MANAGER_CASES)
      string(REPLACE ";" ":" filter "${T_MANAGER_CASES}")
      foreach(manager IN LISTS LUM_TEST_WINDOW_MANAGERS_FOUND)
        add_test(NAME ${target}_xcb_${manager}
          COMMAND ${CMAKE_COMMAND} -E env ${xcb_env} LUM_CASE_TIMEOUT=${T_TIMEOUT} "GTEST_FILTER=${filter}"
                  ${LUM_XVFB_RUN_SCRIPT} --manager ${manager} $<TARGET_FILE:${target}>)
        set_tests_properties(${target}_xcb_${manager} PROPERTIES TIMEOUT ${limit} COST ${cases} ${properties})
        set_property(TEST ${target}_xcb_${manager} APPEND PROPERTY LABELS xcb managers)
      endforeach()
    endif()
  elseif(T_MANAGER_CASES AND NOT T_XCB)
    message(FATAL_ERROR "lum_add_test(${target}): MANAGER_CASES are cases of the XCB runs")
  endif()
endfunction()

# Every test that starts the browser engine (a handful of processes each) runs alone among such tests and
# before the others, so that two never share a two-core machine and none is left alone at the end.
set(LUM_ENGINE_TEST_PROPERTIES LABELS engine RESOURCE_LOCK lum_engine COST 1000)

# lum_add_engine_test(<test name> PROGRAM <target> [ENV ...] [TIMEOUT s])
#
# A program that starts the browser engine runs whole as one test, so that all its cases share one engine
# start (each start costs seconds and a handful of processes). The program has its own main: it starts the
# browser context before its application object, and calls lumtest::limitEachCase, which ends it shortly
# before TIMEOUT ("LUM_TEST_TIME_LIMIT_S") naming the case that runs (or its start or shutdown) with the
# stacks of its threads; the waits of its cases end before that (eventloopwait.h). Tests run as root, so
# they turn the engine's sandbox off themselves (the programs never do) and render with the software
# back end. Engine programs added with add_test (on a display of their own, platform/testing/xvfbrun) pass
# the same variable.
function(lum_add_engine_test name)
  if(NOT LUM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "PROGRAM;TIMEOUT" "ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  lum_test_environment(env "QTWEBENGINE_DISABLE_SANDBOX=1" "QT_QUICK_BACKEND=software"
    "LUM_TEST_TIME_LIMIT_S=${T_TIMEOUT}" ${T_ENV})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env ${env} $<TARGET_FILE:${T_PROGRAM}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ${LUM_ENGINE_TEST_PROPERTIES})
endfunction()

# lum_add_sandboxed_test(<test name> PROGRAM <target> [INSTALL <targets>...] [FILTER <gtest filter>]
#                        [CASES n] [TIMEOUT s] [ENGINE])
#
# A test program run as the programs are used (platform/testing/sandboxedrun): from an install of the
# build into a fresh temp prefix, the browser engine's sandbox on and browserhelper its subprocess
# program; as root, under an unprivileged user id. The program and the INSTALL targets it starts join
# the install as the component "lum_sandboxed_tests". Label "sandboxed". Only in a build without
# sanitizers: the sanitizer runtime cannot map its shadow memory inside the engine's sandbox, so a
# sanitizer build's engine children would not start there (`.ci/run` makes a plain build for this set).
# TIMEOUT is each case's limit (ENGINE: the program's, for the engine programs' own mains); FILTER picks
# the cases, CASES says how many that are.
set(LUM_SANDBOXED_RUN ${CMAKE_CURRENT_LIST_DIR}/../platform/testing/sandboxedrun)
# What the sandboxed tests need built: the installed programs and the test programs.
if(LUM_BUILD_TESTS AND NOT LUM_SANITIZE)
  add_custom_target(lum_sandboxed_tests)
endif()
function(lum_add_sandboxed_test name)
  if(NOT LUM_BUILD_TESTS OR LUM_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(T "ENGINE" "PROGRAM;FILTER;CASES;TIMEOUT" "INSTALL" ${ARGN})
  install(TARGETS ${T_PROGRAM} ${T_INSTALL} COMPONENT lum_sandboxed_tests EXCLUDE_FROM_ALL
    RUNTIME DESTINATION ${LUM_INSTALL_DIR} LIBRARY DESTINATION ${LUM_INSTALL_DIR})
  add_dependencies(lum_sandboxed_tests ${T_PROGRAM} ${T_INSTALL})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_CASES)
    set(T_CASES 1)
  endif()
  # The install into the temp prefix comes on top of the cases.
  set(extra "QT_QUICK_BACKEND=software")
  if(T_FILTER)
    list(APPEND extra "GTEST_FILTER=${T_FILTER}")
  endif()
  if(T_ENGINE)
    set(limit ${T_TIMEOUT})
    list(APPEND extra "LUM_TEST_TIME_LIMIT_S=${T_TIMEOUT}")
  else()
    math(EXPR limit "${T_TIMEOUT} * ${T_CASES} + ${LUM_STACKS_TIME}")
    list(APPEND extra "LUM_CASE_TIMEOUT=${T_TIMEOUT}")
  endif()
  math(EXPR limit "${limit} + 60")
  lum_test_environment(env ${extra})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ${env} ${LUM_SANDBOXED_RUN} ${CMAKE_BINARY_DIR} $<TARGET_FILE_NAME:${T_PROGRAM}>)
  # They start the engine and the programs, one at a time among such tests.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS "engine;sandboxed"
    RESOURCE_LOCK "lum_engine;lum_programs" COST 1000)
endfunction()
