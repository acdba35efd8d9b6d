# Script mode: writes a header holding the files NAMES/FILES as byte arrays, each
# readable as `<name>` (a std::string_view) in namespace ostrel_embedded. For a
# library of layers, whose binary is not its own: see ostrel_embed_resources.
set(src "// Generated: embedded files.\n#pragma once\n\n#include <string_view>\n\nnamespace ostrel_embedded {\n")
list(LENGTH NAMES n)
math(EXPR last "${n} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "char(0x\\1)," bytes "${hex}")
  string(APPEND src "inline constexpr char ${name}_bytes[] = {${bytes} 0};\n")
  string(APPEND src "inline constexpr std::string_view ${name}{${name}_bytes, ${size}};\n")
endforeach()
string(APPEND src "}  // namespace ostrel_embedded\n")
file(WRITE ${OUT}.tmp "${src}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
