# Runs one tool command line and checks its exit status and its stderr.
# -DCOMMAND="tool;arg;..." -DEXPECT_CODE=N -DEXPECT_STDERR=regex
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE code ERROR_VARIABLE stderr OUTPUT_QUIET)
if(NOT code EQUAL EXPECT_CODE)
  message(FATAL_ERROR "exit status ${code}, expected ${EXPECT_CODE}; stderr: ${stderr}")
endif()
if(NOT stderr MATCHES "${EXPECT_STDERR}")
  message(FATAL_ERROR "stderr '${stderr}' does not match '${EXPECT_STDERR}'")
endif()
