// A request record for calling a module directly, its texts freed with it.
#pragma once

#include <cstring>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"

struct TRequestRecord {
  TRequestInfo R;
  TRequestRecord() { std::memset(&R, 0, sizeof R); }
  TRequestRecord(const TRequestRecord&) = delete;
  TRequestRecord& operator=(const TRequestRecord&) = delete;
  ~TRequestRecord() { ClearRequestInfo(R); }
};
