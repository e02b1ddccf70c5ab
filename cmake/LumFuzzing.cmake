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
  # One compile step per source, so that the sources of a target compile side by side and the compiler
  # cache (where there is one) keeps them like every other object; the link comes last.
  set(flags -std=c++17 -gline-tables-only -O1 -fPIC -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  set(launcher)
  if(LUM_CCACHE)
    set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros ${LUM_CCACHE})
  endif()
  set(objects)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.dir/${relative}.o)
    get_filename_component(folder ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${launcher} ${LUM_FUZZ_CXX} ${flags} -MD -MF ${object}.d
              "$<$<BOOL:${F_INCLUDES}>:-I$<JOIN:${F_INCLUDES},;-I>>"
              -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMAND_EXPAND_LISTS
      COMMENT "Compiling ${relative} for the fuzz target ${name}")
    list(APPEND objects ${object})
  endforeach()
  set(linker)
  if(LUM_HAVE_LLD)
    set(linker -fuse-ld=lld)
  endif()
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${LUM_FUZZ_CXX} ${flags} ${linker} ${objects} ${F_LINK} -o ${program}
    DEPENDS ${objects}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the fuzz target ${name} with ${LUM_FUZZ_CXX}")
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
  # clang's runtime names the frames of a report only through llvm-symbolizer (see LumTesting.cmake).
  find_program(LUM_LLVM_SYMBOLIZER NAMES llvm-symbolizer-14 llvm-symbolizer)
  set(environment "ASAN_OPTIONS=detect_leaks=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(LUM_LLVM_SYMBOLIZER)
    list(APPEND environment "ASAN_SYMBOLIZER_PATH=${LUM_LLVM_SYMBOLIZER}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "${environment}")
endfunction()
