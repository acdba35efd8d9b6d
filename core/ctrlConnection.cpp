// The connection's life: reading the request, the request record, ending the
// response. Processing and the response writer are in ctrlProcessing.cpp.
#include "core/ctrlConnection.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ctrlPaths.h"
#include "core/ctrlServer.h"
#include "tools/ctrlFileSystem.h"

TRequestRecord::~TRequestRecord() { ClearRequestInfo(Info); }

namespace {

// A field takes a reference of its own to a shared text.
void ShareText(TTextField& Field, const TText& Text) {
  ostr_ref old = Field;
  Field = TText(Text).Detach();
  ostr_release(old);
}

}  // namespace

THttpConnection::THttpConnection(TServerShared& Shared, int Fd, std::string PeerAddr, std::string PeerPort)
    : TClientSocket(Shared.Server.Reactor(), Fd, std::move(PeerAddr), std::move(PeerPort)), FShared(Shared) {
  SetLineMode(true);
}

THttpConnection::~THttpConnection() {
  StopTimer();
  ReleaseAll();
  FreeStream();
  ClearBeforeRequestInfo(FBefore);
}

void THttpConnection::LineReceived(std::string_view Line) {
  try {
    if (FReader.State() == TRequestReader::rsComplete) return;
    uint32_t n = uint32_t(StripLineEnd(Line).size());
    FShared.Services.Stats.SessionReceived += n;
    FShared.Services.Stats.TotalReceived += n;
    if (FReader.Line(Line)) {
      SetLineMode(false);
      return HeaderBlockComplete();
    }
    CountHead();
  } catch (...) {
    Abort();
  }
}

void THttpConnection::PartialLineReceived() {
  try {
    CountHead();
  } catch (...) {
    Abort();
  }
}

void THttpConnection::CountHead() {
  if (!Hold(FReader.Held() + LineModeHeld())) RefuseUnheld();
}

void THttpConnection::HeaderBlockComplete() {
  // The head grows no more, but its texts live as long as the connection: they
  // count until it goes, a body's part in memory on top. The receive buffer
  // now carries the body, which counts as it is kept.
  FKept = FReader.Held();
  Hold(FKept);
  const TRequestHeaders& h = FReader.Headers();
  if (h.ContentLengthValid && h.ContentLength > 0) {
    if (h.ContentLength > FShared.Config.MaxPostedData) {
      BeginResponse();
      RequestArrived();
      return SendError(413);
    }
    // Processed once the announced body is here (DataReceived).
    FBodyWanted = h.ContentLength;
    return;
  }
  if (FReader.Request().Method == "POST") FPostedRest = std::string(Buffered());
  BeginResponse();
  ProcessRequest();
}

void THttpConnection::DataReceived() {
  try {
    if (FBodyWanted >= 0) return ReceiveBody();
    const TPostedDataHook& hook = FShared.Services.Hooks.OnPostedData;
    if (FAcceptPostedData && hook) return hook(FShared.Server, *this, 0);
    DropBuffered();
  } catch (...) {
    Abort();
  }
}

void THttpConnection::ReceiveBody() {
  // Bytes past the body are dropped.
  std::string_view in = Buffered();
  in = in.substr(0, size_t(std::min<uint64_t>(in.size(), uint64_t(FBodyWanted) - FBody.Size())));
  bool stored = StoreBody(in);
  DropBuffered();
  if (!stored) return RefuseUnheld();
  const uint64_t size = FBody.Size();
  if (size < uint64_t(FBodyWanted)) return;
  FPosted = FBody.InFile() ? TText::OfFile(FBody.TakeFile(), uint32_t(size)) : TText(FBody.Bytes());
  if (FPosted.File() < 0) FKept += FPosted.size();
  ReleaseBody();
  FBodyWanted = -1;
  BeginResponse();
  if (FPosted.empty()) {
    RequestArrived();
    return SendError(503);
  }
  ProcessRequest();
}

bool THttpConnection::StoreBody(std::string_view Bytes) {
  const uint64_t after = FBody.Size() + Bytes.size();
  if (FBody.Fits(Bytes.size())) {
    if (!Hold(FKept + after)) return false;
  } else {
    // The whole body is in the file from here on, and none of it in memory.
    if (!Spool(after)) return false;
    Hold(FKept);
  }
  return FBody.Append(Bytes);
}

namespace {

// Sets one connection's share Mine of the server's Total to Bytes; false, with
// nothing changed, when a larger share would take Total past Bound.
bool SetShare(uint64_t& Total, uint64_t& Mine, uint64_t Bytes, uint64_t Bound) {
  if (Bytes > Mine && Total - Mine + Bytes > Bound) return false;
  Total = Total - Mine + Bytes;
  Mine = Bytes;
  return true;
}

}  // namespace

bool THttpConnection::Spool(uint64_t Bytes) {
  return SetShare(FShared.SpooledBodyBytes, FSpooled, Bytes, FShared.Config.MaxSpooledBodies);
}

bool THttpConnection::Hold(uint64_t Bytes) {
  return SetShare(FShared.HeldRequestBytes, FHeld, Bytes, FShared.Config.MaxHeldRequests);
}

void THttpConnection::RefuseUnheld() {
  SetLineMode(false);
  DropBuffered();
  ReleaseAll();
  bool headRead = FBodyWanted >= 0;
  FBodyWanted = -1;
  BeginResponse();
  if (headRead) RequestArrived();
  SendError(503);
}

void THttpConnection::ReleaseBody() {
  Hold(FKept);
  FBody.Clear();
}

void THttpConnection::ReleaseAll() {
  FKept = 0;
  ReleaseBody();
  Spool(0);
}

void THttpConnection::AllDataSent() {
  try {
    NextChunk();
  } catch (...) {
    Abort();
  }
}

void THttpConnection::BytesSent(size_t Count) {
  FWritten += Count;
  if (OnDataSent) OnDataSent(*this, uint32_t(Count));
}

void THttpConnection::SocketClosed(int Error) {
  StopTimer();
  ReleaseAll();
  // The socket gives up on a file that ended before its announced length.
  if (Error == EIO && FStreamFile) Report(2, "Plik został skrócony w trakcie wysyłania: " + FDocument);
  FreeStream();
  FShared.Closed(*this, Error);
}

void THttpConnection::StartTimeLimit() {
  FLastProgress = std::chrono::steady_clock::now();
  if (FShared.Config.ClientTimeout > 0) ArmTimer(std::chrono::seconds(FShared.Config.ClientTimeout));
}

void THttpConnection::BeginResponse() {
  FResponding = true;
  FLastProgress = std::chrono::steady_clock::now();
}

void THttpConnection::ArmTimer(std::chrono::milliseconds Delay) {
  StopTimer();
  FTimer = Reactor().AddTimer(Delay, [this] {
    FTimer = 0;
    TimeLimitReached();
  });
}

void THttpConnection::StopTimer() {
  if (FTimer) Reactor().CancelTimer(FTimer);
  FTimer = 0;
}

void THttpConnection::TimeLimitReached() {
  if (!Connected()) return;
  // The limit counts from accept for the whole request, so a client that
  // sends a byte now and then cannot hold its slot for good.
  if (!FResponding && !Sending()) return Abort();
  using namespace std::chrono;
  milliseconds limit = seconds(FShared.Config.ClientTimeout);
  // Nothing waits to leave: only output that stalls is cut off.
  if (!Sending()) return ArmTimer(limit);
  // Progress is what the peer takes, not what we write: the system's buffer
  // may hold megabytes that a slow reader empties bit by bit.
  auto now = steady_clock::now();
  uint64_t taken = FWritten - std::min(FWritten, Unacknowledged());
  if (taken != FTaken) {
    FTaken = taken;
    FLastProgress = now;
  }
  auto idle = duration_cast<milliseconds>(now - FLastProgress);
  if (idle >= limit) return Abort();
  ArmTimer(std::min(limit - idle, std::max(limit / 4, milliseconds(250))));
}

void THttpConnection::EndOfResponse() {
  FReader.Reset();
  CloseDelayed();
}

void THttpConnection::BuildRequestInfo(TRequestInfo& Info) {
  const TRequestLine& rq = FReader.Request();
  const TRequestHeaders& h = FReader.Headers();
  const TServerConfig& cfg = FShared.Config;

  SetText(Info.Accept, h.Accept);
  SetText(Info.AcceptEncoding, h.AcceptEncoding);
  SetText(Info.AcceptLanguage, h.AcceptLanguage);
  SetText(Info.Authorization, h.Authorization);
  ClearText(Info.CacheControl);
  SetText(Info.Connection, h.Connection);
  SetText(Info.ContentType, h.ContentType);
  SetText(Info.Cookie, h.Cookie);
  SetText(Info.Document, FDocument);
  SetText(Info.DocumentExt, FileExtension(FFileName));
  SetText(Info.Method, rq.Method);
  SetText(Info.Params, rq.Params);
  SetText(Info.Path, FScriptPath.empty() ? rq.Path : FScriptPath);
  if (rq.Method == "POST") {
    if (h.ContentLengthValid && h.ContentLength > 0) {
      // With a Content-Length the body is exactly its bytes, shared, not copied.
      ostr_ref old = Info.PostedData;
      Info.PostedData = TText(FPosted).Detach();
      ostr_release(old);
      Info.PostedDataLen = int32_t(FPosted.size());
    } else {
      std::string posted = TrimPostedData(FPostedRest);
      SetText(Info.PostedData, posted);
      Info.PostedDataLen = int32_t(posted.size());
    }
  } else {
    ClearText(Info.PostedData);
    Info.PostedDataLen = 0;
  }
  SetText(Info.FileName, FFileName);
  SetText(Info.Referer, h.Referer);
  SetText(Info.Host, h.Host);
  if (rq.Params.empty()) {
    SetText(Info.RequestUri, rq.Path);
  } else {
    std::string uri;
    uri.reserve(rq.Path.size() + 1 + rq.Params.size());
    uri += rq.Path;
    uri += '?';
    uri += rq.Params;
    SetText(Info.RequestUri, uri);
  }
  // Empty only before any request line arrived.
  SetText(Info.Version, rq.Version.empty() ? std::string_view("HTTP/1.1") : std::string_view(rq.Version));
  const TServerTexts& texts =
      FShared.Cache.Texts(cfg, FShared.Server.ActualPort(), THttpServer::SrcVersion());
  ShareText(Info.AdminMail, texts.AdminMail);
  ShareText(Info.DocumentRoot, texts.Root);
  Info.RootOnly = cfg.AllowOutsideRoot ? 0 : 1;
  ShareText(Info.ServerAddr, texts.Addr);
  ShareText(Info.ServerName, texts.Name);
  ShareText(Info.ServerPort, texts.Port);
  ShareText(Info.ServerSignature, texts.Signature);
  ShareText(Info.ServerSoftware, texts.Software);
  SetText(Info.RemoteAddr, PeerAddr());
  SetText(Info.RemotePort, PeerPort());
  SetText(Info.UserAgent, h.UserAgent);
  Info.Action = 0;
  ClearText(Info.Reason);
  ClearText(Info.Answer);
  ClearText(Info.ExtraHeaders);
  Info.Status = 0;
  std::memset(Info.Reserved, 0, sizeof Info.Reserved);
}
