# Writes the Debian copyright file (machine-readable format) from LICENSE, so
# that the licence text exists once. Run as
#   cmake -DLICENSE=... -DOUTPUT=... -P copyright.cmake
file(READ "${LICENSE}" license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "${LICENSE}: no \"Copyright (c) ...\" line followed by the licence text")
endif()
set(holder "${CMAKE_MATCH_1}")
set(terms "${CMAKE_MATCH_2}")

# Continuation lines start with a space; an empty line is written " .".
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")

file(WRITE "${OUTPUT}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: steering-demos

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")
