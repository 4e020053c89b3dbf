# Makes the fuzz targets' seeds and dictionaries in OUT, from what the
# sources are now: the example movies compiled by qvzc and written by the
# sound example's tool, the movies the player and loader tests build, and
# the bitmap record forms. Run as a script (-P) by the `fuzz_seeds` target;
# OUT is made afresh, so no seed outlives the format it was made for.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/movies ${OUT}/bitmaps ${OUT}/player_scripts ${OUT}/player_input ${OUT}/movie_stream)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "fuzz seeds: ${ARGN} failed (${status}): ${errors}")
  endif()
endfunction()

file(GLOB sources ${SOURCE}/examples/*.qvzs)
set(movies ${SOURCE}/examples/demo.qvz ${OUT}/movies/sound_example.qvz)
foreach(source IN LISTS sources)
  get_filename_component(name ${source} NAME_WE)
  run(${QVZC} ${source} -o ${OUT}/movies/${name}.qvz)
  list(APPEND movies ${OUT}/movies/${name}.qvz)
endforeach()
run(${SOUND_EXAMPLE} ${SOURCE}/examples/sound/soundtrack.mp3 ${OUT}/movies/sound_example.qvz)
run(${BITMAP_SEEDS} ${OUT}/bitmaps)

# The tests' own movies: each test writes its movie under its name.
set(ENV{QVZ_FUZZ_SEEDS} ${OUT}/player_scripts)
run(${TEST_PLAYER} --gtest_filter=PlayerScriptTest.*)
set(ENV{QVZ_FUZZ_SEEDS} ${OUT}/player_input)
run(${TEST_PLAYER} --gtest_filter=PlayerInputTest.*)
set(ENV{QVZ_FUZZ_SEEDS} ${OUT}/movie_stream)
run(${TEST_CORE} --gtest_filter=Mutation.*)

# Every movie also gives its records to the record-level targets.
file(GLOB test_movies ${OUT}/player_scripts/* ${OUT}/player_input/*)
run(${SEEDS} ${OUT} ${movies} ${test_movies})
