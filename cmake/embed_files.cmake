# Writes OUTPUT, a C++ source that defines, for each file of INPUTS, a
# std::string_view constant named by the same place in NAMES holding the
# file's bytes. Run as: cmake -DOUTPUT=... -DINPUTS=a,b -DNAMES=kA,kB -P embed_files.cmake
string(REPLACE "," ";" INPUTS "${INPUTS}")
string(REPLACE "," ";" NAMES "${NAMES}")
set(text "// Generated from the files of web/ by cmake/embed_files.cmake.\n#include <string_view>\n\n")
list(LENGTH INPUTS count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET INPUTS ${i} input)
  list(GET NAMES ${i} name)
  file(READ ${input} bytes HEX)
  string(LENGTH "${bytes}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(APPEND text "static const char ${name}Bytes[] = {${bytes} 0};\n"
                     "extern const std::string_view ${name}(${name}Bytes, ${size});\n")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
