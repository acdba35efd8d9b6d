// The connection's life: reading the request, the request record, ending the
// response. Processing and the response writer are in ctrlProcessing.cpp.
#include "core/ctrlConnection.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/ctrlPaths.h"
#include "core/ctrlServer.h"

TRequestRecord::~TRequestRecord() { ClearRequestInfo(Info); }

THttpConnection::THttpConnection(THttpServer& Server, TReactor& Reactor, int Fd, std::string PeerAddr,
                                 std::string PeerPort)
    : TClientSocket(Reactor, Fd, std::move(PeerAddr), std::move(PeerPort)), FServer(Server) {
  SetLineMode(true);
}

THttpConnection::~THttpConnection() { FreeStream(); }

void THttpConnection::LineReceived(std::string_view Line) {
  try {
    if (FReader.State() == TRequestReader::rsComplete) return;
    uint32_t n = uint32_t(StripLineEnd(Line).size());
    FServer.Stats->SessionReceived += n;
    FServer.Stats->TotalReceived += n;
    if (FReader.Line(Line)) {
      SetLineMode(false);
      HeaderBlockComplete();
    }
  } catch (...) {
    Abort();
  }
}

void THttpConnection::HeaderBlockComplete() {
  const TRequestHeaders& h = FReader.Headers();
  if (h.ContentLengthValid && h.ContentLength > 0) {
    if (h.ContentLength > Config->MaxPostedData) {
      RequestArrived();
      return SendError(413);
    }
    // Processed once the announced body is here (DataReceived).
    FBodyWanted = h.ContentLength;
    return;
  }
  if (FReader.Request().Method == "POST") FPostedRest = std::string(Buffered());
  ProcessRequest();
}

void THttpConnection::DataReceived() {
  try {
    if (FBodyWanted >= 0) {
      if (Buffered().size() < uint64_t(FBodyWanted)) return;
      FBody = std::string(Buffered().substr(0, size_t(FBodyWanted)));
      FBodyWanted = -1;
      TakeBuffered();
      return ProcessRequest();
    }
    if (FAcceptPostedData && OnPostedData) return OnPostedData(FServer, *this, 0);
    TakeBuffered();
  } catch (...) {
    Abort();
  }
}

void THttpConnection::AllDataSent() {
  try {
    NextChunk();
  } catch (...) {
    Abort();
  }
}

void THttpConnection::BytesSent(size_t Count) {
  if (OnDataSent) OnDataSent(*this, uint32_t(Count));
}

void THttpConnection::SocketClosed(int Error) {
  // The socket gives up on a file that ended before its announced length.
  if (Error == EIO && FStreamFd >= 0) Report(2, "Plik został skrócony w trakcie wysyłania: " + FDocument);
  FreeStream();
  FServer.ClientClosed(*this, Error);
}

void THttpConnection::EndOfResponse() {
  FReader.Reset();
  CloseDelayed();
}

void THttpConnection::BuildRequestInfo(TRequestInfo& Info) {
  const TRequestLine& rq = FReader.Request();
  const TRequestHeaders& h = FReader.Headers();
  const TServerConfig& cfg = *Config;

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
  SetText(Info.Path, rq.Path);
  if (rq.Method == "POST") {
    // With a Content-Length the body is exactly its bytes, zero bytes included.
    std::string posted = h.ContentLengthValid && h.ContentLength > 0 ? FBody : TrimPostedData(FPostedRest);
    SetText(Info.PostedData, posted);
    Info.PostedDataLen = int32_t(posted.size());
  } else {
    ClearText(Info.PostedData);
    Info.PostedDataLen = 0;
  }
  SetText(Info.FileName, FFileName);
  SetText(Info.Referer, h.Referer);
  SetText(Info.Host, h.Host);
  SetText(Info.RequestUri, rq.Params.empty() ? rq.Path : rq.Path + "?" + rq.Params);
  // Empty only before any request line arrived.
  SetText(Info.Version, rq.Version.empty() ? std::string("HTTP/1.1") : rq.Version);
  SetText(Info.AdminMail, cfg.AdminMail);
  SetText(Info.DocumentRoot, IncludeBackslash(cfg.ServerRoot));
  Info.RootOnly = cfg.AllowOutsideRoot ? 0 : 1;
  SetText(Info.ServerAddr, cfg.ServerAddr);
  SetText(Info.ServerName, cfg.ServerName);
  SetText(Info.ServerPort, FServer.Port());
  SetText(Info.ServerSignature, ServerSoftware + " at " + cfg.ServerAddr + " Port " + FServer.Port());
  SetText(Info.ServerSoftware, ServerSoftware);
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
