# Writes a text file in DOS lines (CR LF), whatever line ends its source
# has, for the Windows zip; with VERSION, @PROJECT_VERSION@ becomes it.
#
#   cmake -DSOURCE=README.md -DTEXT=zip/README.md [-DVERSION=1.0]
#         -P DosText.cmake
file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
if(DEFINED VERSION)
  string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
