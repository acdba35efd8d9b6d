// The binary contract between the host and every module. Host and modules are
// built separately, so every width and offset here is part of the format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/ctrlShortString.h"
#include "moduleapi/TText.h"

constexpr int32_t INTERFACE_VERSION = 14;

#pragma pack(push, 1)

struct TModuleInfo {
  TShortString<20> Name;
  TInt32 Version;           // version x 10
  TInt32 InterfaceVersion;  // must be INTERFACE_VERSION
  TShortString<50> Copyright;
  TShortString<50> Contact;
  TShortString<100> Description;
  TInt32 MessageMask;  // sum of message codes; 256 = every code
  TInt32 Order;        // rank in the module list
};

struct TClientInfo {
  TTextField RemoteAddr;
  TTextField RemotePort;
  TTextField LocalAddr;
  TTextField LocalPort;
};

struct TBeforeRequestInfo {
  TTextField Host;
  TTextField DocumentRoot;
  TTextField RemoteAddr;
  TTextField RemotePort;
  TTextField Reserved;
};

struct TRequestInfo {
  uint8_t Reserved0;
  TTextField Accept;
  TTextField AcceptEncoding;
  TTextField AcceptLanguage;
  TTextField Authorization;
  TTextField CacheControl;
  TTextField Connection;
  TTextField ContentType;
  TTextField Cookie;
  TTextField Document;
  TTextField DocumentExt;
  TTextField Method;
  TTextField Params;
  TTextField Path;
  TTextField PostedData;
  TInt32 PostedDataLen;
  TTextField FileName;
  TTextField Referer;
  TTextField Host;
  TTextField RequestUri;
  TTextField Version;
  TTextField AdminMail;
  TTextField DocumentRoot;
  uint8_t RootOnly;
  TTextField ServerAddr;
  TTextField ServerName;
  TTextField ServerPort;
  TTextField ServerSignature;
  TTextField ServerSoftware;
  TTextField RemoteAddr;
  TTextField RemotePort;
  TTextField UserAgent;
  TInt32 Action;
  TTextField Reason;
  TTextField ExtraHeaders;
  TTextField Answer;
  TInt32 Status;
  uint8_t Reserved[12];
};

// What pmStart's Extra points to. Hosts before this record passed 0 there, so a
// module must expect a null Extra and may ignore the record.
struct TStartInfo {
  TTextField ServerRoot;  // the server's own document root, before any virtual host chose another
  TTextField Failure;     // written by a module that starts closed: why it refuses every request
};

#pragma pack(pop)

// Message codes.
enum : int32_t {
  pmStart = 1,
  pmStop = 2,
  pmClientConnect = 4,
  pmClientDisconnect = 8,
  pmBeforeRequest = 16,
  pmRequest = 32,
  pmAll = 256,
};

// Actions a module may set in TRequestInfo::Action.
enum : int32_t {
  raNone = 0,
  raError = 1,
  raClose = 2,
  raHtml = 3,
  raCgi = 4,
  raRaw = 5,
};

// Status bit for raCgi and the host's own file response.
constexpr int32_t STATUS_NO_LAST_MODIFIED = 1;

// The four exports. The pointer-sized arguments carry host addresses.
extern "C" {
typedef int32_t (*TGetModuleInfo)(TModuleInfo* Info);
typedef int32_t (*TProccessMessage)(int32_t Msg, void* Data, void* Extra);
typedef int32_t (*TShowConfig)(const char* ModulePath, void* ParentWnd);
typedef int32_t (*TShowInfo)(const char* ModulePath);
}

// A module defines its exports with this, so the names and types cannot drift.
#define OSTREL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

OSTREL_CHECK_SIZE(TShortString<20>, 21);
OSTREL_CHECK_SIZE(TStartInfo, 8);
OSTREL_CHECK_FIELD(TStartInfo, ServerRoot, 0);
OSTREL_CHECK_FIELD(TStartInfo, Failure, 4);
OSTREL_CHECK_SIZE(TModuleInfo, 240);
OSTREL_CHECK_FIELD(TModuleInfo, Name, 0);
OSTREL_CHECK_FIELD(TModuleInfo, Version, 21);
OSTREL_CHECK_FIELD(TModuleInfo, InterfaceVersion, 25);
OSTREL_CHECK_FIELD(TModuleInfo, Copyright, 29);
OSTREL_CHECK_FIELD(TModuleInfo, Contact, 80);
OSTREL_CHECK_FIELD(TModuleInfo, Description, 131);
OSTREL_CHECK_FIELD(TModuleInfo, MessageMask, 232);
OSTREL_CHECK_FIELD(TModuleInfo, Order, 236);

OSTREL_CHECK_SIZE(TClientInfo, 16);
OSTREL_CHECK_FIELD(TClientInfo, RemoteAddr, 0);
OSTREL_CHECK_FIELD(TClientInfo, RemotePort, 4);
OSTREL_CHECK_FIELD(TClientInfo, LocalAddr, 8);
OSTREL_CHECK_FIELD(TClientInfo, LocalPort, 12);

OSTREL_CHECK_SIZE(TBeforeRequestInfo, 20);
OSTREL_CHECK_FIELD(TBeforeRequestInfo, Host, 0);
OSTREL_CHECK_FIELD(TBeforeRequestInfo, DocumentRoot, 4);
OSTREL_CHECK_FIELD(TBeforeRequestInfo, RemoteAddr, 8);
OSTREL_CHECK_FIELD(TBeforeRequestInfo, RemotePort, 12);
OSTREL_CHECK_FIELD(TBeforeRequestInfo, Reserved, 16);

OSTREL_CHECK_SIZE(TRequestInfo, 154);
OSTREL_CHECK_FIELD(TRequestInfo, Reserved0, 0);
OSTREL_CHECK_FIELD(TRequestInfo, Accept, 1);
OSTREL_CHECK_FIELD(TRequestInfo, AcceptEncoding, 5);
OSTREL_CHECK_FIELD(TRequestInfo, AcceptLanguage, 9);
OSTREL_CHECK_FIELD(TRequestInfo, Authorization, 13);
OSTREL_CHECK_FIELD(TRequestInfo, CacheControl, 17);
OSTREL_CHECK_FIELD(TRequestInfo, Connection, 21);
OSTREL_CHECK_FIELD(TRequestInfo, ContentType, 25);
OSTREL_CHECK_FIELD(TRequestInfo, Cookie, 29);
OSTREL_CHECK_FIELD(TRequestInfo, Document, 33);
OSTREL_CHECK_FIELD(TRequestInfo, DocumentExt, 37);
OSTREL_CHECK_FIELD(TRequestInfo, Method, 41);
OSTREL_CHECK_FIELD(TRequestInfo, Params, 45);
OSTREL_CHECK_FIELD(TRequestInfo, Path, 49);
OSTREL_CHECK_FIELD(TRequestInfo, PostedData, 53);
OSTREL_CHECK_FIELD(TRequestInfo, PostedDataLen, 57);
OSTREL_CHECK_FIELD(TRequestInfo, FileName, 61);
OSTREL_CHECK_FIELD(TRequestInfo, Referer, 65);
OSTREL_CHECK_FIELD(TRequestInfo, Host, 69);
OSTREL_CHECK_FIELD(TRequestInfo, RequestUri, 73);
OSTREL_CHECK_FIELD(TRequestInfo, Version, 77);
OSTREL_CHECK_FIELD(TRequestInfo, AdminMail, 81);
OSTREL_CHECK_FIELD(TRequestInfo, DocumentRoot, 85);
OSTREL_CHECK_FIELD(TRequestInfo, RootOnly, 89);
OSTREL_CHECK_FIELD(TRequestInfo, ServerAddr, 90);
OSTREL_CHECK_FIELD(TRequestInfo, ServerName, 94);
OSTREL_CHECK_FIELD(TRequestInfo, ServerPort, 98);
OSTREL_CHECK_FIELD(TRequestInfo, ServerSignature, 102);
OSTREL_CHECK_FIELD(TRequestInfo, ServerSoftware, 106);
OSTREL_CHECK_FIELD(TRequestInfo, RemoteAddr, 110);
OSTREL_CHECK_FIELD(TRequestInfo, RemotePort, 114);
OSTREL_CHECK_FIELD(TRequestInfo, UserAgent, 118);
OSTREL_CHECK_FIELD(TRequestInfo, Action, 122);
OSTREL_CHECK_FIELD(TRequestInfo, Reason, 126);
OSTREL_CHECK_FIELD(TRequestInfo, ExtraHeaders, 130);
OSTREL_CHECK_FIELD(TRequestInfo, Answer, 134);
OSTREL_CHECK_FIELD(TRequestInfo, Status, 138);
OSTREL_CHECK_FIELD(TRequestInfo, Reserved, 142);

// Every text field of the request record, in record order.
inline constexpr TTextField TRequestInfo::*REQUEST_TEXT_FIELDS[] = {
    &TRequestInfo::Accept,
    &TRequestInfo::AcceptEncoding,
    &TRequestInfo::AcceptLanguage,
    &TRequestInfo::Authorization,
    &TRequestInfo::CacheControl,
    &TRequestInfo::Connection,
    &TRequestInfo::ContentType,
    &TRequestInfo::Cookie,
    &TRequestInfo::Document,
    &TRequestInfo::DocumentExt,
    &TRequestInfo::Method,
    &TRequestInfo::Params,
    &TRequestInfo::Path,
    &TRequestInfo::PostedData,
    &TRequestInfo::FileName,
    &TRequestInfo::Referer,
    &TRequestInfo::Host,
    &TRequestInfo::RequestUri,
    &TRequestInfo::Version,
    &TRequestInfo::AdminMail,
    &TRequestInfo::DocumentRoot,
    &TRequestInfo::ServerAddr,
    &TRequestInfo::ServerName,
    &TRequestInfo::ServerPort,
    &TRequestInfo::ServerSignature,
    &TRequestInfo::ServerSoftware,
    &TRequestInfo::RemoteAddr,
    &TRequestInfo::RemotePort,
    &TRequestInfo::UserAgent,
    &TRequestInfo::Reason,
    &TRequestInfo::ExtraHeaders,
    &TRequestInfo::Answer,
};

// Releases every text a record owns and leaves the fields empty.
inline void ClearRequestInfo(TRequestInfo& Info) {
  for (auto field : REQUEST_TEXT_FIELDS) ClearText(Info.*field);
}
inline void ClearBeforeRequestInfo(TBeforeRequestInfo& Info) {
  for (TTextField* f : {&Info.Host, &Info.DocumentRoot, &Info.RemoteAddr, &Info.RemotePort, &Info.Reserved})
    ClearText(*f);
}
inline void ClearClientInfo(TClientInfo& Info) {
  for (TTextField* f : {&Info.RemoteAddr, &Info.RemotePort, &Info.LocalAddr, &Info.LocalPort}) ClearText(*f);
}
