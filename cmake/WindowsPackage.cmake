# The Windows zip: dizivav.exe, the README, the manual page as plain text and
# the copyright file, in one folder named after the release
# (cpack --preset windows, scripts/package-windows.sh).
if(TARGET dizivav)
  install(TARGETS dizivav RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION .
  RENAME copyright.txt)

# The manual page in text, rendered by the man page's own tools (man-db);
# without them the zip goes without it.
find_program(DIZIVAV_MAN_PROGRAM man)
find_program(DIZIVAV_COL_PROGRAM col)
if(DIZIVAV_MAN_PROGRAM AND DIZIVAV_COL_PROGRAM)
  set(DIZIVAV_MANUAL_TEXT ${PROJECT_BINARY_DIR}/dizivav.txt)
  add_custom_command(OUTPUT ${DIZIVAV_MANUAL_TEXT}
    COMMAND ${CMAKE_COMMAND} -DMAN=${DIZIVAV_MAN_PROGRAM}
      -DCOL=${DIZIVAV_COL_PROGRAM} -DPAGE=${PROJECT_SOURCE_DIR}/man/dizivav.1
      -DTEXT=${DIZIVAV_MANUAL_TEXT}
      -P ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/dizivav.1
      ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
    VERBATIM)
  add_custom_target(dizivav_manual_text ALL DEPENDS ${DIZIVAV_MANUAL_TEXT})
  install(FILES ${DIZIVAV_MANUAL_TEXT} DESTINATION .)
else()
  message(STATUS "The Windows zip goes without the manual's text: "
                 "man and col (Debian packages man-db, bsdextrautils) are missing")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME dizivav-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
