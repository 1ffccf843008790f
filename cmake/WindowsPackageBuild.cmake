# Run by cpack before it installs the Windows zip's files: builds what the
# zip holds, so that cpack works straight after a configure. The build
# system Ninja makes has no target that cpack would build on its own.
execute_process(
  COMMAND ${CPACK_DIZIVAV_CMAKE_COMMAND} --build ${CPACK_DIZIVAV_BINARY_DIR}
          --target ${CPACK_DIZIVAV_TARGETS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The zip's files could not be built (${result}); "
                      "build them with cmake --build --preset windows")
endif()
