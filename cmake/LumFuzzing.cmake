# lum_add_fuzz_test(<name> SOURCES ... [INCLUDES ...] [LINK ...] [SEEDS folder] [DICT file] [SECONDS n])
#
# A libFuzzer target, built with clang (libFuzzer needs it, while the tree may be built with gcc) together
# with AddressSanitizer and UndefinedBehaviorSanitizer, and run for a few seconds as a test. INCLUDES and LINK
# may hold generator expressions (a library's include folders, a shared library's file). New inputs go to a
# folder of the build; the seeds in the source tree are only read. Without clang 14 and its fuzzer runtime
# the target is skipped (the unit tests still replay the seeds where a module has them).
find_program(LUM_FUZZ_CXX NAMES clang++-14)
set(LUM_FUZZ_AVAILABLE OFF)
if(LUM_FUZZ_CXX)
  execute_process(COMMAND ${LUM_FUZZ_CXX} --print-runtime-dir OUTPUT_VARIABLE lum_fuzz_runtime_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(EXISTS "${lum_fuzz_runtime_dir}/libclang_rt.fuzzer-x86_64.a")
    set(LUM_FUZZ_AVAILABLE ON)
  endif()
endif()
if(NOT LUM_FUZZ_AVAILABLE)
  message(STATUS "clang++-14 with libFuzzer not found: fuzz targets are skipped")
endif()

function(lum_add_fuzz_test name)
  if(NOT LUM_BUILD_TESTS OR NOT LUM_FUZZ_AVAILABLE)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS;DICT;SECONDS" "SOURCES;INCLUDES;LINK" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 4)
  endif()
  set(program ${CMAKE_BINARY_DIR}/bin/${name})
  set(sources)
  foreach(source IN LISTS F_SOURCES)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${LUM_FUZZ_CXX} -std=c++17 -gline-tables-only -O1 -fPIC -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -MD -MF ${program}.d
            "$<$<BOOL:${F_INCLUDES}>:-I$<JOIN:${F_INCLUDES},;-I>>"
            ${sources} ${F_LINK} -o ${program}
    DEPENDS ${sources}
    DEPFILE ${program}.d
    COMMAND_EXPAND_LISTS
    COMMENT "Building the fuzz target ${name} with ${LUM_FUZZ_CXX}")
  add_custom_target(${name} ALL DEPENDS ${program})

  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(arguments -max_total_time=${F_SECONDS} -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/)
  if(F_DICT)
    get_filename_component(dict ${F_DICT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND arguments -dict=${dict})
  endif()
  list(APPEND arguments ${corpus})
  if(F_SEEDS)
    get_filename_component(seeds ${F_SEEDS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND arguments ${seeds})
  endif()
  add_test(NAME ${name} COMMAND ${program} ${arguments})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
