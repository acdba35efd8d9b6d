// Request processing and the response writer of THttpConnection: path mapping,
// the module answers, static files, redirects and error pages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "core/ctrlConnection.h"
#include "core/ctrlPaths.h"
#include "core/ctrlRanges.h"
#include "core/ctrlResponse.h"
#include "core/ctrlServer.h"
#include "interfaces/ctrlDispatch.h"
#include "interfaces/ctrlReporting.h"
#include "moduleapi/ctrlRequestPath.h"
#include "platform/ctrlMime.h"
#include "tools/ctrlDateTime.h"
#include "tools/ctrlFileSystem.h"

namespace {

constexpr off_t kSmallFile = 1460;

// Bytes that end an answer wait for its close, to leave with the FIN in one
// segment, when they fit in one: holding copies them.
bool HoldForClose(size_t Bytes) { return Bytes <= size_t(kSmallFile); }

std::string Cut255(std::string_view s) { return std::string(s.substr(0, Utf8Cut(s, 255))); }

// What the file system says (this round) about the lexical full path of Path,
// which lands in Full: the name that is checked is the name that is served.
bool StatPath(TServerCache& Cache, uint64_t Round, const std::string& Path, struct stat& St,
              std::string& Full) {
  Full = LocalFullPath(Path);
  return !Full.empty() && Cache.Stat(Full, St, Round);
}

// Where the header block of a complete response ends, its empty line included;
// the whole text when it has none.
size_t HeaderBlockEnd(std::string_view Response) {
  size_t crlf = Response.find("\r\n\r\n"), lf = Response.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) return crlf + 4;
  if (lf != std::string_view::npos) return lf + 2;
  return Response.size();
}

}  // namespace

bool THttpConnection::HeadOnly() { return FReader.Request().Method == "HEAD"; }

void THttpConnection::Report(uint8_t Level, std::string Text) {
  TEventReporter* reporter = FShared.Services.Reporter;
  if (!reporter) return;
  // An address text never reaches the limit; the event text may.
  Text.resize(Utf8Cut(Text, 255));
  reporter->ReportEvent(Level, PeerAddr(), Text);
}

void THttpConnection::RequestArrived() {
  const TRequestLine& rq = FReader.Request();
  if (FShared.Services.Reporter) {
    std::string text;
    text.reserve(rq.Method.size() + 2 + rq.Path.size());
    text += rq.Method;
    text += ": ";
    text += UrlDecode(rq.Path);
    Report(0, std::move(text));
  }
  TServerStats& s = FShared.Services.Stats;
  ++s.Requests;
  const std::string& m = rq.Method;
  if (m == "GET") {
    ++s.GetRequests;
  } else if (m == "POST") {
    ++s.PostRequests;
  } else if (m == "HEAD") {
    ++s.HeadRequests;
  } else {
    ++s.OtherRequests;
  }
}

void THttpConnection::ProcessRequest() {
  TRequestLine& rq = FReader.Request();
  const TRequestHeaders& h = FReader.Headers();
  RequestArrived();

  // A control character in what is echoed into header lines (the redirect's
  // Location, the status line) could end a line early in some clients.
  if (HasControlChar(rq.Path) || HasControlChar(rq.Params) || HasControlChar(h.Host, true) ||
      HasControlChar(rq.Version)) {
    if (HasControlChar(rq.Version)) rq.Version = "HTTP/1.1";
    return SendError(400);
  }

  TModuleDispatcher* modules = FShared.Services.Modules;
  FRequestRoot = FShared.Config.ServerRoot;
  if (!modules) return MapRequest();
  ClearBeforeRequestInfo(FBefore);
  SetText(FBefore.Host, h.Host);
  SetText(FBefore.DocumentRoot, FRequestRoot);
  SetText(FBefore.RemoteAddr, PeerAddr());
  SetText(FBefore.RemotePort, PeerPort());
  AskModules(pmBeforeRequest, &FBefore, &THttpConnection::BeforeRequestAnswered);
}

void THttpConnection::AskModules(int32_t Code, void* Data, void (THttpConnection::*Then)()) {
  ++FModulesAsked;
  FShared.Services.Modules->DispatchAsync(Code, Data, ModuleExtra(), [this, alive = AliveToken(), Then] {
    auto a = alive.lock();
    if (!a || !*a) return;
    --FModulesAsked;
    if (!Connected()) return;
    try {
      (this->*Then)();
    } catch (...) {
      Abort();
    }
  });
}

void THttpConnection::BeforeRequestAnswered() {
  std::string_view root = TextOf(FBefore.DocumentRoot);
  if (!root.empty() && root != FRequestRoot) FRequestRoot = std::string(root);
  ClearBeforeRequestInfo(FBefore);
  MapRequest();
}

void THttpConnection::MapRequest() {
  const TRequestLine& rq = FReader.Request();
  bool climbs = false;
  FDocument = MapDocument(FRequestRoot, rq.Path, &climbs);
  // A zero byte would cut the name short inside the system, after the checks;
  // asked of the decoded path too, as a ".." after it drops it from the form.
  if (FDocument.find('\0') != std::string::npos ||
      (rq.Path.find('%') != std::string::npos && UrlDecode(rq.Path).find('\0') != std::string::npos))
    return SendError(404);

  std::string d = FDocument;
  if (!d.empty() && d.back() == '/') d.pop_back();
  struct stat& st = FStat;
  FStatValid = false;
  FScriptPath.clear();
  const uint64_t round = Reactor().Round();
  bool exists = StatPath(FShared.Cache, round, d, st, FFileName);
  bool same = d.size() == FDocument.size();
  // What BuildHeaders would ask the file system next.
  if (same) {
    FDateFor = FDocument;
    FDateOfDocument = exists ? UnixToUTC(int64_t(st.st_mtime)) : 0;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    if (same) return SendRedirect();  // a folder named without its final "/"
    same = false;
    for (const std::string& entry : FShared.Config.DefDocs) {
      if (StatPath(FShared.Cache, round, FDocument + entry, st, FFileName) && !S_ISDIR(st.st_mode)) {
        FDocument += entry;
        same = true;
        break;
      }
    }
  } else if (!exists || !same) {
    // Missing, or a file named with a final "/": a script and what follows it?
    if (!FindScript(climbs)) return SendError(404);
    same = true;
  }

  // FFileName already holds the full path of Document unless a folder kept
  // its trailing "/" (or Document named a file with one).
  if (!same) FFileName = LocalFullPath(FDocument);
  // The answer of the file system about FFileName, for serving it.
  FStatValid = same;
  bool inside = InsideRoot(FFileName, FShared.Cache.FullRoot(FRequestRoot));
  if (!FShared.Config.AllowOutsideRoot && !inside) return SendError(403);
  // A path that leaves the root and comes back in names a file of the root in
  // a spelling the modules' folder checks never see.
  if (climbs && inside) return SendError(403);

  // Without modules nobody reads the record: it is built for them.
  TModuleDispatcher* modules = FShared.Services.Modules;
  if (!modules) return AnswerRequest();
  BuildRequestInfo(FRecord.Info);
  AskModules(pmRequest, &FRecord.Info, &THttpConnection::AnswerRequest);
}

// A path that goes on after an existing file (/app/index.php/users/7): the
// file is offered to the modules as the script, the rest is the script's path
// information. Only a module's answer serves it; a plain file so named is 404.
bool THttpConnection::FindScript(bool& Climbs) {
  const std::string& path = FReader.Request().Path;
  for (size_t cut = path.rfind('/'); cut != std::string::npos && cut > 0; cut = path.rfind('/', cut - 1)) {
    bool climbs = false;
    std::string document = MapDocument(FRequestRoot, path.substr(0, cut), &climbs);
    if (document.empty() || document.back() == '/' || document.find('\0') != std::string::npos) continue;
    if (!StatPath(FShared.Cache, Reactor().Round(), document, FStat, FFileName)) continue;
    if (S_ISDIR(FStat.st_mode)) return false;
    FDocument = std::move(document);
    FScriptPath = path.substr(0, cut);
    FDateFor = FDocument;
    FDateOfDocument = UnixToUTC(int64_t(FStat.st_mtime));
    Climbs = climbs;
    return true;
  }
  return false;
}

void THttpConnection::AnswerRequest() {
  if (ActOnModule()) return;
  if (!FScriptPath.empty()) return SendError(404);
  ServeByMethod();
}

bool THttpConnection::ActOnModule() {
  TRequestInfo& r = FRecord.Info;
  const std::string_view answer = TextOf(r.Answer);
  // A text mapped from a file (a program's large output) leaves from the file.
  const bool inFile = ostr_file(r.Answer) >= 0;
  switch (int32_t(r.Action)) {
    case raError:
      if (r.Status == -1) {
        if (TEventReporter* reporter = FShared.Services.Reporter)
          reporter->LogEvent(2, Cut255(TextOf(r.Reason)), Cut255(answer));
        SendError(500);
      } else {
        SendErrorPage(r);
      }
      return true;
    case raClose:
      CloseDelayed();
      return true;
    case raHtml: {
      if (answer.empty()) return false;
      std::string head = BuildHeaders(200, 0) + "Content-Length: " + std::to_string(answer.size()) +
                         "\r\nContent-Type: text/html\r\n\r\n";
      if (HeadOnly()) {
        SendText(std::move(head));
      } else if (inFile) {
        SendAnswerFile(std::move(head), 0);
      } else {
        Send(head, true);
        SendText(std::string(answer));
      }
      return true;
    }
    case raCgi: {
      if (answer.empty()) return false;
      // Reads the head alone: a body in a file is not paged in.
      TCgiHead head = ParseCgiAnswer(answer);
      if (!head.Valid) {
        if (TEventReporter* reporter = FShared.Services.Reporter)
          reporter->LogEvent(2, Cut255(FFileName), Cut255("Nieprawidłowa odpowiedź CGI: " + head.Error));
        SendError(500);
        return true;
      }
      std::string lines = BuildHeaders(head.Status, r.Status) +
                          "Content-Length: " + std::to_string(answer.size() - head.BodyStart) + "\r\n" +
                          head.Headers + "\r\n";
      if (HeadOnly()) {
        SendText(std::move(lines));
      } else if (inFile) {
        SendAnswerFile(std::move(lines), head.BodyStart);
      } else {
        // One text from the core's header lines to the end of the body.
        lines.append(answer.substr(head.BodyStart));
        SendText(std::move(lines));
      }
      return true;
    }
    case raRaw:
      if (answer.empty()) return false;
      if (HeadOnly()) {
        SendText(std::string(answer.substr(0, HeaderBlockEnd(answer))));
      } else if (inFile) {
        SendAnswerFile({}, 0);
      } else {
        SendText(std::string(answer));
      }
      return true;
    default:
      return false;
  }
}

void THttpConnection::SendAnswerFile(std::string Head, uint64_t From) {
  TRequestInfo& r = FRecord.Info;
  const uint64_t size = ostr_length(r.Answer);
  int fd = fcntl(ostr_file(r.Answer), F_DUPFD_CLOEXEC, 0);
  // Out of descriptors for the moment, as for a static file.
  if (fd < 0) return SendError(503);
  // The file stays open for the send; its mapping, no longer read, goes.
  ClearText(r.Answer);
  FreeStream();
  FHasStream = true;
  FStreamFile = std::make_shared<const TOpenFile>(fd);
  FStreamOffset = off_t(From);
  FStreamLeft = size - From;
  if (!Head.empty()) Send(Head, true);
  SendStream();
}

void THttpConnection::RaiseHook(const TDocumentHook& Hook, int& Flag) {
  if (Hook) Hook(FShared.Server, *this, Flag);
}

void THttpConnection::ServeByMethod() {
  const std::string& m = FReader.Request().Method;
  bool get = m == "GET";
  if (get || m == "HEAD") {
    int flag = dfSendDocument;
    const TServerHooks& hooks = FShared.Services.Hooks;
    RaiseHook(get ? hooks.OnGetDocument : hooks.OnHeadDocument, flag);
    switch (flag) {
      case dfSendDocument:
        return SendDocument(get);
      case dfSendStream:
        return SendStream();
      case dfNotFound:
        return SendError(404);
      case dfAcceptData:
        return CloseDelayed();
      default:
        return;
    }
  }
  if (m == "POST") {
    int flag = dfNotFound;
    RaiseHook(FShared.Services.Hooks.OnPostDocument, flag);
    if (flag == dfNotFound) return SendError(404);
    if (flag == dfAcceptData) FAcceptPostedData = true;
    return;
  }
  SendError(501);
}

bool THttpConnection::OpenDocument(TSharedFile& File, struct stat& St) {
  // The checks of this request have just asked about this very name: the
  // server may hold the file open already.
  if (FStatValid && S_ISREG(FStat.st_mode)) {
    St = FStat;
    File = FShared.Cache.Open(FFileName, FStat);
    return File != nullptr;
  }
  File = OpenShared(FFileName);
  if (!File) return false;
  if (fstat(File->Fd(), &St) == 0 && S_ISREG(St.st_mode)) return true;
  File.reset();
  errno = ENOENT;
  return false;
}

void THttpConnection::SendDocument(bool WithBody) {
  if (FFileName.empty()) return SendError(404);
  // A small file the server has sent before leaves from memory when the stat
  // of the checks shows the same file.
  const bool small =
      WithBody && FStatValid && S_ISREG(FStat.st_mode) && FStat.st_size > 0 && FStat.st_size <= kSmallFile;
  const std::string* kept = small ? FShared.Cache.Find(FFileName, FStat) : nullptr;
  TSharedFile file;
  struct stat st = FStat;
  if (!kept && !OpenDocument(file, st)) {
    // The file is there; the server is out of descriptors for the moment.
    if (errno == EMFILE || errno == ENFILE) return SendError(503);
    return SendError(404);
  }
  FFileDate = UnixToUTC(int64_t(st.st_mtime));
  FContentType = MimeType(FileExtension(FDocument));
  FreeStream();
  // A module that hides the file's date hides its entity tag too, and with
  // them every precondition.
  const int options = FRecord.Info.Status;
  const bool validators = !(options & STATUS_NO_LAST_MODIFIED);
  const std::string tag = validators ? EntityTag(st) : std::string();
  const TRequestHeaders& h = FReader.Headers();
  const uint64_t size = uint64_t(st.st_size);
  const TStaticAnswer answer = DecideStaticAnswer({h.IfNoneMatch, h.IfModifiedSince, h.Range, h.IfRange},
                                                  WithBody, validators, tag, int64_t(st.st_mtime), size);
  if (answer.Status == 416) return SendError(416, "Content-Range: bytes */" + std::to_string(size));
  std::string head = HeaderBlock(answer.Status, options, FFileDate);
  if (answer.Status == 304) {
    head += "ETag: " + tag + "\r\n\r\n";
    SetSendStream(std::move(head));
    return SendStream();
  }
  const bool partial = answer.Status == 206;
  const uint64_t first = partial ? answer.Range.First : 0;
  const uint64_t length = partial ? answer.Range.Length : size;
  head += "Accept-Ranges: bytes\r\n";
  if (validators) {
    head += "ETag: ";
    head += tag;
    head += "\r\n";
  }
  head += "Content-Length: ";
  head += std::to_string(length);
  if (partial) {
    head += "\r\nContent-Range: bytes ";
    head += std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" + std::to_string(size);
  }
  head += "\r\nContent-Type: ";
  head += FContentType;
  head += "\r\n\r\n";
  if (kept) {
    head.append(*kept, size_t(first), size_t(length));
    SetSendStream(std::move(head));
    return SendStream();
  }
  // A body of one stream chunk at most leaves with its header block in one
  // send; a file that shrank since its stat takes the way of the others,
  // which tells of it.
  if (WithBody && length > 0 && length <= uint64_t(kSmallFile)) {
    size_t at = head.size();
    head.resize(at + size_t(length));
    if (pread(file->Fd(), head.data() + at, size_t(length), off_t(first)) == ssize_t(length)) {
      if (small && !partial) FShared.Cache.Keep(FFileName, st, head.substr(at));
      SetSendStream(std::move(head));
      return SendStream();
    }
    head.resize(at);
  }
  FHasStream = true;
  FStreamFile = std::move(file);
  FStreamOffset = off_t(first);
  FStreamLeft = WithBody ? length : 0;
  Send(head, true);
  if (WithBody) return SendStream();
  // Only the header block: the next-chunk step finds the stream at its end.
  FSending = true;
  NextChunk();
}

void THttpConnection::SendText(std::string Text) {
  if (Text.empty()) return;
  SetSendStream(std::move(Text));
  SendStream();
}

void THttpConnection::SetSendStream(std::string Data) {
  FreeStream();
  FHasStream = true;
  FStreamText = std::move(Data);
  FStreamPos = 0;
}

void THttpConnection::SendStream() {
  ++FShared.Services.Stats.ResponsesStarted;
  if (!FHasStream) return CloseDelayed();
  FSending = true;
  NextChunk();
}

void THttpConnection::NextChunk() {
  if (!FSending || !Connected()) return;
  // The file leaves in one queued range that the kernel copies as the socket
  // takes it; it never passes through our memory.
  if (FStreamFile && FStreamLeft > 0) {
    uint64_t n = FStreamLeft;
    FStreamLeft = 0;
    SendFile(FStreamFile->Fd(), FStreamOffset, n, true);
    FStreamOffset += off_t(n);
    return;
  }
  if (FStreamPos < FStreamText.size()) {
    std::string_view rest = std::string_view(FStreamText).substr(FStreamPos);
    FStreamPos = FStreamText.size();
    // A short last piece is held for the close that ends the answer, so the
    // FIN shares its segment. Holding copies it: a long one leaves at once.
    if (!HoldForClose(rest.size())) {
      Send(rest);
      return;
    }
    Send(rest, true);
  }
  FSending = false;
  FreeStream();
  // The close follows within this round and sends the same FIN, unless a
  // lingering close was asked for: that one may end in a reset, so the FIN
  // leaves first.
  if (Lingering()) ShutdownSend();
  Reactor().Post([this, alive = AliveToken()] {
    auto a = alive.lock();
    if (a && *a) EndOfResponse();
  });
}

void THttpConnection::FreeStream() {
  FStreamFile.reset();
  FStreamLeft = 0;
  FStreamText.clear();
  FStreamPos = 0;
  FHasStream = false;
}

void THttpConnection::SendRedirect() {
  Send(BuildHeaders(301, 0) + "Location: http://" + FReader.Headers().Host + Path() + "/\r\n\r\n", true);
  CloseDelayed();
}

std::string THttpConnection::HeaderBlock(int Status, int Options, TDateTime FileDate) {
  std::string& version = FReader.Request().Version;
  if (version.empty()) version = "HTTP/1.1";
  std::string s;
  s.reserve(256);
  s += version;
  s += ' ';
  s += std::to_string(Status);
  s += ' ';
  s += ReasonPhrase(Status);
  s += "\r\n";
  s += FShared.Cache.DateLine();
  s += "Server: ";
  s += THttpServer::SrcVersion();
  s += "\r\nConnection: close\r\n";
  if (FileDate != 0 && !(Options & STATUS_NO_LAST_MODIFIED)) {
    s += "Last-Modified: ";
    s += HttpDateUTC(FileDate);
    s += " GMT\r\n";
  }
  return s;
}

std::string THttpConnection::BuildHeaders(int Status, int Options) {
  if (FDocument.find('\0') != std::string::npos) {
    FFileDate = 0;
  } else if (FDocument == FDateFor) {
    FFileDate = FDateOfDocument;
  } else {
    FFileDate = GetFileDateUTC(FDocument);
  }
  return HeaderBlock(Status, Options, FFileDate);
}

// The same page as for a record that BuildRequestInfo filled, made from the
// connection directly: no module sees this record, so it is never built.
void THttpConnection::SendError(int Status, std::string_view Extra) {
  const TRequestLine& rq = FReader.Request();
  const TServerConfig& cfg = FShared.Config;
  TErrorPageValues v;
  v.Host = FReader.Headers().Host;
  v.SoftwareLink = SoftwareLink(THttpServer::SrcVersion());
  v.ServerAddr = cfg.ServerAddr;
  v.ServerPort = FShared.Server.ActualPort();
  v.ServerName = cfg.ServerName;
  v.AdminMail = cfg.AdminMail;
  v.Request = UrlDecode(rq.Params.empty() ? rq.Path : rq.Path + "?" + rq.Params);
  v.Reason = "nieznana";
  SendPage(Status & 0xFFFF, v, Extra, rq.Method + ": " + UrlDecode(rq.Path));
}

void THttpConnection::SendErrorPage(TRequestInfo& Info) {
  std::string_view reason = TextOf(Info.Reason);
  TErrorPageValues v;
  v.Host = TextOf(Info.Host);
  v.SoftwareLink = SoftwareLink(TextOf(Info.ServerSoftware));
  v.ServerAddr = TextOf(Info.ServerAddr);
  v.ServerPort = TextOf(Info.ServerPort);
  v.ServerName = TextOf(Info.ServerName);
  v.AdminMail = TextOf(Info.AdminMail);
  v.Request = UrlDecode(TextOf(Info.RequestUri));
  v.Reason = reason.empty() ? std::string("nieznana") : std::string(reason);
  std::string detail = reason.empty() ? std::string(TextOf(Info.Method)) + ": " + UrlDecode(TextOf(Info.Path))
                                      : std::string(reason);
  SendPage(int(uint32_t(int32_t(Info.Status)) & 0xFFFF), v, TextOf(Info.ExtraHeaders), detail);
}

std::string THttpConnection::SoftwareLink(std::string_view Software) const {
  std::string s;
  const std::string& home = FShared.Config.HomePage;
  s.reserve(home.size() + Software.size() + 40);
  s += "<a href=\"";
  s += home;
  s += "\" target=\"_blank\">";
  s += Software;
  s += "</a>";
  return s;
}

void THttpConnection::SendPage(int Status, const TErrorPageValues& Values, std::string_view Extra,
                               const std::string& Detail) {
  std::string path = IncludeBackslash(FShared.Services.DataDir);
  size_t dirLength = path.size();
  path += std::to_string(Status);
  path += ".tpl";
  std::optional<std::string> page = FShared.Cache.Template(path);
  if (!page) page = FShared.Cache.Template(path.replace(dirLength, std::string::npos, "404.tpl"));
  if (!page) return Abort();

  std::string body = FillErrorTemplate(std::move(*page), Values);

  std::string out = BuildHeaders(Status, 0);
  out.reserve(out.size() + Extra.size() + body.size() + 40);
  out += "Content-Length: ";
  out += std::to_string(body.size());
  out += "\r\n";
  if (!Extra.empty()) {
    out.append(Extra);
    out += "\r\n";
  }
  out += "\r\n";
  if (!HeadOnly()) out += body;
  Send(out, HoldForClose(out.size()));
  CloseDelayed();

  TServerStats& s = FShared.Services.Stats;
  ++s.Errors;
  switch (Status) {
    case 401:
      ++s.Errors401;
      break;
    case 403:
      ++s.Errors403;
      break;
    case 404:
      ++s.Errors404;
      break;
    case 500:
      ++s.Errors500;
      break;
    case 501:
      ++s.Errors501;
      break;
    default:
      break;
  }
  Report(2, "Błąd " + std::to_string(Status) + " - " + Detail);
}
