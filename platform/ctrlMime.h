// Content types by file extension: the system's /etc/mime.types, read once,
// then a small table of our own.
#pragma once

#include <string>
#include <string_view>

// The type of a file with extension Ext (with or without its dot, any case).
std::string MimeType(std::string_view Ext);

// The type from the table alone, as used when the system list has none.
std::string FallbackMimeType(std::string_view Ext);
