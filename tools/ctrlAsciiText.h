// ASCII text helpers for every layer, the platform's included. Letter case means
// A-Z and a-z only: other bytes (UTF-8 sequences, legacy code pages) never
// change and never match a letter, whatever the process's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr char UpperChar(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }
constexpr char LowerChar(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }
std::string UpperCase(std::string_view Text);
std::string LowerCase(std::string_view Text);
// Equality, prefix and order without regard to letter case. CompareText orders
// by the bytes' codes after upper-casing, a prefix before the longer text.
bool SameText(std::string_view A, std::string_view B);
bool StartsWithText(std::string_view Text, std::string_view Prefix);
int CompareText(std::string_view A, std::string_view B);
// The 1-based position of Needle in Haystack in any letter case; 0 when absent
// or when Needle is empty.
int PosText(std::string_view Needle, std::string_view Haystack);

void StrReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Value);
// Pattern with every "%s" replaced by Value (a message with one blank to fill).
std::string FillPattern(std::string_view Pattern, std::string_view Value);
// Text without the blanks and control characters (bytes up to 32) at its ends.
std::string_view TrimView(std::string_view Text);
inline std::string Trim(std::string_view Text) { return std::string(TrimView(Text)); }
// Of "Name=Value" lines, the text after the first "=" of the first line whose
// name is Name in any letter case; nullopt when no line has it.
std::optional<std::string> ValueOfKey(const std::vector<std::string>& Lines, std::string_view Name);
// The lines of a text file: CR, LF and CR LF each end a line, and a final line
// end gives no extra empty line.
std::vector<std::string> SplitTextLines(std::string_view Text);

// The characters HtmlEscape quotes unless told otherwise: enough for text
// between tags and in a quoted attribute.
inline constexpr std::string_view HTML_SPECIALS = "&<>\"";
// Text with every byte of Quoted written as a character reference: "&", "<",
// ">" and '"' by name, any other by its number ("'" as "&#39;").
std::string HtmlEscape(std::string_view Text, std::string_view Quoted = HTML_SPECIALS);

int HexDigit(char C);
bool IsAlphaNum(char C);
// The value modulo 2^32 as a signed 32-bit integer, whatever the count.
int HexToInt(const char* Chars, int Count);
int HexByte(const char* Chars);

std::string WinToIso(std::string_view Text);
std::string Base64Decode(std::string_view Text);
