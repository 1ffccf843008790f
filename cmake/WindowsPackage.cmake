# The Windows zip: dizivav.exe, the README, the Windows manual and the
# copyright file, in one folder named after the release
# (cpack --preset windows, scripts/package-windows.sh). Its text files are in
# DOS lines, as Windows' own tools expect.
install(TARGETS dizivav RUNTIME DESTINATION .)

set(DIZIVAV_ZIP_TEXT_DIR ${PROJECT_BINARY_DIR}/zip)
set(DIZIVAV_ZIP_TEXTS)
# source: the file in the tree; name: its name in the zip; VERSION: the
# release's version goes in for @PROJECT_VERSION@.
function(dizivav_zip_text source name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "VERSION" "" "")
  set(text ${DIZIVAV_ZIP_TEXT_DIR}/${name})
  set(version)
  if(ARG_VERSION)
    set(version -DVERSION=${PROJECT_VERSION})
  endif()
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DTEXT=${text} ${version}
      -P ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
    VERBATIM)
  install(FILES ${text} DESTINATION .)
  set(DIZIVAV_ZIP_TEXTS ${DIZIVAV_ZIP_TEXTS} ${text} PARENT_SCOPE)
endfunction()
# The README for Windows users: the Linux one speaks of packages and of
# documents that are not in the zip.
dizivav_zip_text(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt README.txt
  VERSION)
dizivav_zip_text(${PROJECT_SOURCE_DIR}/man/dizivav-windows.txt dizivav.txt
  VERSION)
dizivav_zip_text(${PROJECT_SOURCE_DIR}/packaging/copyright copyright.txt)
add_custom_target(dizivav_zip_text ALL DEPENDS ${DIZIVAV_ZIP_TEXTS})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME dizivav-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/WindowsPackageBuild.cmake)
set(CPACK_DIZIVAV_CMAKE_COMMAND ${CMAKE_COMMAND})
set(CPACK_DIZIVAV_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_DIZIVAV_TARGETS dizivav dizivav_zip_text)
include(CPack)
