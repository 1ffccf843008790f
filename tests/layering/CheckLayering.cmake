# Builds each probe in turn (one build at a time in the tree) and checks that
# it is reached or refused as expected; a refusal must be the header's not
# being found, not some other error.
set(failures 0)
foreach(probe IN LISTS PROBES)
  string(REPLACE ":" ";" fields ${probe})
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR}
                          --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  string(REGEX MATCH "${header}[^\n]*(No such file|not found)" missing
         "${output}")
  if(expected STREQUAL "reached" AND status EQUAL 0)
    message(STATUS "${target}: ${header} reached")
  elseif(expected STREQUAL "refused" AND NOT status EQUAL 0 AND missing)
    message(STATUS "${target}: ${header} out of reach")
  else()
    message("${target}: ${header} should be ${expected}:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} probes broke the layering")
endif()
