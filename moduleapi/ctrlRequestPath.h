// The request path in the one form the core maps and the modules compare: a
// module that matches a configured path against a request (users, spawner)
// normalises both with this code, so the two can never disagree.
#pragma once

#include <string>
#include <string_view>

// Percent-decoding: "%" and the two characters after it give one byte (a pair
// that is no hex still gives one); "+" stays "+"; a "%" with fewer than two
// characters after it is kept.
std::string UrlDecode(std::string_view Text);
// The request path as the server maps it below a document root: percent-decoded,
// "." and empty names dropped, ".." taking the name before it off. A ".." with
// no name left to take stays, at the front, so a path that climbs above the root
// still says so. Always begins with "/"; ends with "/" when the decoded text
// does.
std::string NormalizeRequestPath(std::string_view Path);
