# Script mode: writes the header OUT holding the text files NAMES/FILES, each
# readable as `<name>` (a std::string_view) in namespace ostrel_embedded, its
# lines ending in CR LF as they go out (see ostrel_embed_text).
set(src "// Generated: embedded text files.\n#pragma once\n\n#include <string_view>\n\nnamespace ostrel_embedded {\n")
foreach(name file IN ZIP_LISTS NAMES FILES)
  file(READ ${file} hex HEX)
  # One "hh," a byte, so that a replacement cannot straddle two bytes.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1," bytes "${hex}")
  string(REPLACE "0d,0a," "0a," bytes "${bytes}")
  string(REPLACE "0a," "0d,0a," bytes "${bytes}")
  if(NOT bytes STREQUAL "" AND NOT bytes MATCHES "0d,0a,$")
    string(APPEND bytes "0d,0a,")
  endif()
  string(LENGTH "${bytes}" length)
  math(EXPR size "${length} / 3")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])," "char(0x\\1)," bytes "${bytes}")
  string(APPEND src "inline constexpr char ${name}_bytes[] = {${bytes} 0};\n")
  string(APPEND src "inline constexpr std::string_view ${name}{${name}_bytes, ${size}};\n")
endforeach()
string(APPEND src "}  // namespace ostrel_embedded\n")
file(WRITE ${OUT}.tmp "${src}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
