// The request path's one form, which the core maps and the modules compare.
#include <gtest/gtest.h>

#include <string>

#include "moduleapi/ctrlRequestPath.h"

using namespace std::string_literals;

TEST(UrlDecode, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a%2", "a%2"},  // too short to be an escape: copied
      {"%20%", " %"},  // lone percent at the end stays
      {"%%41",
       "\0"s
       "1"},               // "%4" is no hex pair: byte 0, then "1"
      {"%41%42c", "ABc"},  //
      {"a+b", "a+b"},      // plus is not a space
      {"%2e%2E", ".."},    //
      {"%zz", std::string(1, char(((('z' % 16) + 9) * 16 + ('z' % 16) + 9) % 256))},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

// The one form the core maps and the modules compare.
TEST(NormalizeRequestPath, Cases) {
  struct {
    std::string in, out;
  } cases[] = {
      {"/priv/x", "/priv/x"},
      {"//priv/x", "/priv/x"},
      {"/./priv/x", "/priv/x"},
      {"/pub/../priv/x", "/priv/x"},
      {"/%2e/priv/x", "/priv/x"},
      {"/%2Fpriv/x", "/priv/x"},
      {"/pub/%2E%2E%2fpriv/", "/priv/"},
      {"/a/b/..", "/a"},
      {"/a/.", "/a"},
      {"/a/", "/a/"},
      {"/a//", "/a/"},
      {"", "/"},
      {"/", "/"},
      {"rel/x", "/rel/x"},
      {"/..", "/.."},
      {"/../x", "/../x"},
      {"/a/../../x/", "/../x/"},
      {"/../../a/../b", "/../../b"},
      {"/...", "/..."},
      {"/..x/y", "/..x/y"},
      {"/a%00b", std::string("/a\0b", 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeRequestPath(c.in), c.out) << c.in;
}
