// The stored form of the panel's settings: the registry value "Config" and every
// profile. The bytes are a file format, so every width and offset is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "interfaces/ctrlPacked.h"
#include "interfaces/ctrlShortString.h"
#include "moduleapi/PluginsDef.h"

#pragma pack(push, 1)

struct TStoredConfig {
  TShortString<50> Address;
  TShortString<6> Port;
  TInt32 MaxClient;
  uint8_t OneConnPerIP;
  uint8_t LocalOnly;
  TShortString<30> AdminMail;
  TShortString<30> ServerName;
  TShortString<255> ServerRoot;
  uint8_t AllowOutsideRoot;
  TShortString<255> DefFileName;
  uint8_t AutoStart;
  uint8_t StartWithWindows;
  TInt32 EventLevel;
  uint8_t PreventClose;
  uint8_t ShowBalloons;
  uint8_t FirstRun;
};

#pragma pack(pop)

OSTREL_CHECK_SIZE(TStoredConfig, 648);
OSTREL_CHECK_FIELD(TStoredConfig, Address, 0);
OSTREL_CHECK_FIELD(TStoredConfig, Port, 51);
OSTREL_CHECK_FIELD(TStoredConfig, MaxClient, 58);
OSTREL_CHECK_FIELD(TStoredConfig, OneConnPerIP, 62);
OSTREL_CHECK_FIELD(TStoredConfig, LocalOnly, 63);
OSTREL_CHECK_FIELD(TStoredConfig, AdminMail, 64);
OSTREL_CHECK_FIELD(TStoredConfig, ServerName, 95);
OSTREL_CHECK_FIELD(TStoredConfig, ServerRoot, 126);
OSTREL_CHECK_FIELD(TStoredConfig, AllowOutsideRoot, 382);
OSTREL_CHECK_FIELD(TStoredConfig, DefFileName, 383);
OSTREL_CHECK_FIELD(TStoredConfig, AutoStart, 639);
OSTREL_CHECK_FIELD(TStoredConfig, StartWithWindows, 640);
OSTREL_CHECK_FIELD(TStoredConfig, EventLevel, 641);
OSTREL_CHECK_FIELD(TStoredConfig, PreventClose, 645);
OSTREL_CHECK_FIELD(TStoredConfig, ShowBalloons, 646);
OSTREL_CHECK_FIELD(TStoredConfig, FirstRun, 647);

// The built-in default record, serving ServerRoot (the user's public folder in
// the program): FirstRun is 1 only here. Port 8080, since an ordinary user
// cannot listen below 1024.
TStoredConfig DefaultConfig(const std::string& ServerRoot);

constexpr int32_t DEFAULT_MAX_CLIENT = 25;
