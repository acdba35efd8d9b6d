// The table of resources embedded into one binary (see ostrel_embed_resources).
#pragma once

#include <cstddef>

struct TResourceEntry {
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};

// Each binary that embeds resources defines this table; the helper unit carries
// an empty weak one, so a binary without resources still links.
extern "C" const TResourceEntry ostrel_resource_table[];
