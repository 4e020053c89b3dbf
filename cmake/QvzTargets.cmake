# Target helpers. Each source folder is one layer: a static library that
# links only the layers below it. A layer compiles against a view folder in
# the build tree holding links to the headers of its own folder and of the
# folders below it, and nothing else, so an include that runs upward fails
# to compile. Sources and headers are found by glob, so adding a file to a
# folder needs no build change.

# The view of layer NAME: links to the headers of FOLDER... under
# build/layers/NAME/FOLDER/.
function(qvz_layer_view name)
  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  foreach(dir IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    file(MAKE_DIRECTORY ${view}/${dir})
    foreach(header IN LISTS headers)
      get_filename_component(file_name ${header} NAME)
      file(CREATE_LINK ${header} ${view}/${dir}/${file_name} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# qvz_layer(NAME FOLDER DIR [BELOW LAYER...] [SOURCES FILE...] [EXCLUDE REGEX])
# builds DIR's sources (or only SOURCES) into NAME, which sees DIR and
# everything its BELOW layers see.
function(qvz_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER;EXCLUDE" "BELOW;SOURCES")
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/ OUTPUT_VARIABLE files)
  else()
    file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.cpp)
  endif()
  if(arg_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  set(visible ${arg_FOLDER})
  foreach(lower IN LISTS arg_BELOW)
    get_property(seen GLOBAL PROPERTY QVZ_VIEW_${lower})
    list(APPEND visible ${seen})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY QVZ_VIEW_${name} ${visible})
  qvz_layer_view(${name} ${visible})
  add_library(${name} STATIC ${files})
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/layers/${name})
  target_link_libraries(${name} PUBLIC ${arg_BELOW})
endfunction()

# Programs, tests, fuzz targets and benchmarks sit above every layer and
# include from the source root.
function(qvz_top_level name)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

function(qvz_tool name)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/${name}/*.cpp)
  add_executable(${name} ${files})
  qvz_top_level(${name} qvz_shell qvz_authoring)
endfunction()

# One test program per folder of tests/ (but support/, the library of test
# helpers that the tests and benchmarks link), each with the main of
# tests/test_main.cpp: a program whose tests passed but some skipped exits
# with 77, which ctest reports as skipped.
function(qvz_test_suites)
  file(GLOB suites LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
  foreach(suite IN LISTS suites)
    get_filename_component(folder ${suite} NAME)
    if(IS_DIRECTORY ${suite} AND NOT folder STREQUAL "support")
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${suite}/*.cpp)
      if(files)
        add_executable(test_${folder} ${files} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
        qvz_top_level(test_${folder} qvz_shell qvz_authoring GTest::gtest)
        target_include_directories(test_${folder} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        add_test(NAME ${folder} COMMAND test_${folder}
                 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
        set_tests_properties(${folder} PROPERTIES SKIP_RETURN_CODE 77)
      endif()
    endif()
  endforeach()
endfunction()

# Every fuzz target, built together by the `fuzzers` target, with its seeds
# and dictionaries made at build time in the build folder's fuzz-seeds/
# (cmake/fuzz_seeds.cmake). Each links fuzz/support/plain_blocks.cpp, so that
# the address checker sees every block.
function(qvz_fuzz_targets)
  add_custom_target(fuzzers)
  file(GLOB targets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source IN LISTS targets)
    get_filename_component(name ${source} NAME_WE)
    add_executable(fuzz_${name} ${source} ${PROJECT_SOURCE_DIR}/fuzz/support/plain_blocks.cpp)
    qvz_top_level(fuzz_${name} qvz_shell qvz_authoring)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers fuzz_${name})
  endforeach()

  add_executable(make_fuzz_seeds ${PROJECT_SOURCE_DIR}/fuzz/tools/make_seeds.cpp)
  qvz_top_level(make_fuzz_seeds qvz_core qvz_render)
  add_executable(make_bitmap_seeds ${PROJECT_SOURCE_DIR}/fuzz/tools/make_bitmap_seeds.cpp)
  qvz_top_level(make_bitmap_seeds qvz_render ZLIB::ZLIB JPEG::JPEG)
  target_include_directories(make_bitmap_seeds BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_custom_target(fuzz_seeds ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${PROJECT_BINARY_DIR}/fuzz-seeds
            -DQVZC=$<TARGET_FILE:qvzc> -DSOUND_EXAMPLE=$<TARGET_FILE:make_sound_example>
            -DSEEDS=$<TARGET_FILE:make_fuzz_seeds> -DBITMAP_SEEDS=$<TARGET_FILE:make_bitmap_seeds>
            -DTEST_CORE=$<TARGET_FILE:test_core> -DTEST_PLAYER=$<TARGET_FILE:test_player>
            -P ${PROJECT_SOURCE_DIR}/cmake/fuzz_seeds.cmake
    DEPENDS qvzc make_sound_example make_fuzz_seeds make_bitmap_seeds test_core test_player
    COMMENT "Fuzz seeds and dictionaries from the examples and the test movies")
  add_dependencies(fuzzers fuzz_seeds)
endfunction()

function(qvz_benchmarks)
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
  add_executable(qvzbench ${files})
  qvz_top_level(qvzbench qvz_shell qvz_authoring benchmark::benchmark benchmark::benchmark_main)
endfunction()
