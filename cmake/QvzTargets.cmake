# Target helpers: each folder's sources are found by glob, so adding a file to
# a folder needs no build change.

function(qvz_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp
         ${PROJECT_SOURCE_DIR}/${dir}/*/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# qvz_library(NAME FOLDER... [EXCLUDE REGEX]): sources matching REGEX are left out.
function(qvz_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "")
  qvz_sources(files ${arg_UNPARSED_ARGUMENTS})
  if(arg_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${files})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

function(qvz_tool name)
  qvz_sources(files tools/${name})
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE qvz_authoring qvz_engine)
endfunction()

# One test program per folder of tests/.
function(qvz_test_suites)
  file(GLOB suites LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
  foreach(suite IN LISTS suites)
    if(IS_DIRECTORY ${suite})
      get_filename_component(folder ${suite} NAME)
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${suite}/*.cpp)
      if(files)
        add_executable(test_${folder} ${files})
        target_link_libraries(test_${folder} PRIVATE qvz_shell qvz_authoring qvz_engine GTest::gtest
                              GTest::gtest_main)
        target_include_directories(test_${folder} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        add_test(NAME ${folder} COMMAND test_${folder}
                 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
      endif()
    endif()
  endforeach()
endfunction()

# Every fuzz target, built together by the `fuzzers` target.
function(qvz_fuzz_targets)
  add_custom_target(fuzzers)
  file(GLOB targets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source IN LISTS targets)
    get_filename_component(name ${source} NAME_WE)
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE qvz_authoring qvz_engine)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers fuzz_${name})
  endforeach()
endfunction()

function(qvz_benchmarks)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
  add_executable(qvzbench ${files})
  target_link_libraries(qvzbench PRIVATE qvz_shell qvz_authoring qvz_engine benchmark::benchmark
                        benchmark::benchmark_main)
endfunction()
