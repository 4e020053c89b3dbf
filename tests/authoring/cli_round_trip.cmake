# qvzdump MOVIE > SOURCE; qvzc SOURCE -o COPY; COPY must equal MOVIE.
# -DQVZDUMP=... -DQVZC=... -DMOVIE=... -DWORK=folder
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${QVZDUMP} ${MOVIE} OUTPUT_FILE ${WORK}/dumped.qvzs RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "qvzdump exited with ${code}")
endif()
execute_process(COMMAND ${QVZC} ${WORK}/dumped.qvzs -o ${WORK}/copy.qvz RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "qvzc exited with ${code}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${MOVIE} ${WORK}/copy.qvz
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the copy differs from ${MOVIE}")
endif()
