// The table of resources embedded into one binary (see ostrel_embed_resources).
#pragma once

#include <cstddef>
#include <string>

struct TResourceEntry {
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};

// Each binary that embeds resources defines this table; this unit carries an
// empty weak one, so a binary without resources still links.
extern "C" const TResourceEntry ostrel_resource_table[];

// The named resource of the calling binary, its lines each ended with CR LF;
// empty when it has none of that name.
std::string LoadHtmlResource(const std::string& Name);
