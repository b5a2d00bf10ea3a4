# Writes the package's copyright file, in Debian's machine-readable format,
# from LICENSE: its copyright notice, and the licence text below it indented
# by one blank, with " ." for an empty line.
#
# cmake -DLICENSE=FILE -DOUTPUT=FILE -P copyright.cmake
file(READ ${LICENSE} licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)\n" notice "${licence}")
set(holder ${CMAKE_MATCH_1})
# The text after the title, the notice and their empty lines.
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" body "${licence}")
string(REGEX REPLACE "\n+$" "" body "${body}")
string(REPLACE "\n" ";" lines "${body}")
set(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND text "Upstream-Name: kehrwerk\n\nFiles: *\nCopyright: ${holder}\nLicense: Expat\n")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${text}")
