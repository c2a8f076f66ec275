# Runs the facts writer and puts what it printed in place only when it ran
# to the end, so that a failed run leaves no half-written script behind.
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  OUTPUT_FILE ${OUT}.new
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
file(RENAME ${OUT}.new ${OUT})
