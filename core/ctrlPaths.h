// Mapping a request path to a local file, and the root confinement test. Pure
// functions over strings; the file system is asked elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The decoded root joined with NormalizeRequestPath of the path: an encoded
// slash is a separator, and "." / ".." / "//" are resolved before the root is
// joined, except a ".." that climbs above it; Climbs tells whether one does.
std::string MapDocument(std::string_view Root, std::string_view Path, bool* Climbs = nullptr);

// Lexical full path: made absolute against Cwd, ".", ".." and repeated "/"
// resolved, a trailing "/" kept, symbolic links not followed. A result longer
// than PATH_MAX - 1 bytes is empty.
std::string FullPath(std::string_view Path, std::string_view Cwd);

// Whether FileName is Root (trailing "/" ignored) or lies below it. Exact
// comparison: names that differ in case are different files here.
bool InsideRoot(std::string_view FileName, std::string_view Root);

// "a;b" -> {a, b}; a trailing ";" adds nothing, ";;" gives an empty entry.
std::vector<std::string> SplitDefaultDocuments(std::string_view Text);

// The extension of the file name, dot included; empty when there is none.
std::string FileExtension(std::string_view Path);
