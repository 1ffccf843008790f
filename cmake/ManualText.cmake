# Renders the manual page as plain text for the Windows zip, as man shows it
# in 80 columns, in ASCII and in DOS lines (CR LF).
#
#   cmake -DMAN=man -DCOL=col -DPAGE=dizivav.1 -DTEXT=dizivav.txt -P ManualText.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} -E ascii -l ${PAGE}
  # col -bx: no overstriking for bold and underline, blanks for tabs.
  COMMAND ${COL} -bx
  OUTPUT_VARIABLE text
  RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "man and col could not render ${PAGE}: ${results}")
  endif()
endforeach()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
