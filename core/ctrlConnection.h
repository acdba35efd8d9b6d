// One accepted client: reads its request, processes it (static files, module
// answers, redirects, error pages) and closes once the response has left.
// Every connection serves exactly one request.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ctrlFileCache.h"
#include "core/ctrlRequest.h"
#include "core/ctrlResponse.h"
#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "platform/ctrlFiles.h"
#include "platform/ctrlSocket.h"
#include "tools/ctrlDateTime.h"

class THttpServer;
class THttpConnection;
struct TServerShared;

// Flag values of the document hooks: what the core does after the hook.
enum : int {
  dfSendDocument = 0,  // serve Document (GET, HEAD)
  dfSendStream = 1,    // send what the hook put into SetSendStream
  dfHandled = 2,       // the hook answered itself
  dfNotFound = 3,      // 404 (the default for POST)
  dfAcceptData = 4,    // POST: later data goes to OnPostedData; GET, HEAD: close
};

using TDocumentHook = std::function<void(THttpServer& Sender, THttpConnection& Client, int& Flag)>;
using TPostedDataHook = std::function<void(THttpServer& Sender, THttpConnection& Client, uint16_t Error)>;

// A request record whose texts are released with it.
struct TRequestRecord {
  TRequestInfo Info{};
  TRequestRecord() = default;
  ~TRequestRecord();
  TRequestRecord(const TRequestRecord&) = delete;
  TRequestRecord& operator=(const TRequestRecord&) = delete;
};

class THttpConnection : public TClientSocket {
 public:
  // Created by the server for an accepted descriptor, with what its
  // connections share (ctrlServer.h).
  THttpConnection(TServerShared& Shared, int Fd, std::string PeerAddr, std::string PeerPort);
  ~THttpConnection() override;

  // What was read.
  TRequestReader::TState ReaderState() const { return FReader.State(); }
  const TRequestLine& Request() const { return FReader.Request(); }
  const TRequestHeaders& Headers() const { return FReader.Headers(); }
  const std::string& Path() const { return FReader.Request().Path; }
  const std::string& Params() const { return FReader.Request().Params; }
  const std::string& Document() const { return FDocument; }
  const std::string& FileName() const { return FFileName; }
  // What identifies this connection to the modules (their Extra argument): the
  // address of a variable that holds it, the same for all its messages.
  void* ModuleExtra() { return &FSelf; }
  // The body announced by Content-Length, once complete.
  std::string_view Body() const { return FPosted.View(); }

  // Starts the clock of the settings' ClientTimeout; the server calls it once
  // the connection is set up.
  void StartTimeLimit();

  // Fills a request record from this connection; for the modules, for error
  // pages and for the refusals of the admission.
  void BuildRequestInfo(TRequestInfo& Info);
  // The header block every response starts with (status line, Date, Server,
  // Connection: close, Last-Modified unless bit 0 of Options is set), each line
  // ended by CR LF; the caller adds its own lines and the blank line.
  std::string BuildHeaders(int Status, int Options);
  // The error page for a status with an empty reason; Extra: header lines
  // without their last CR LF.
  void SendError(int Status, std::string_view Extra = {});
  // The error page for a filled record: status, Reason and ExtraHeaders. When
  // no template can be read the connection is aborted without a response.
  void SendErrorPage(TRequestInfo& Info);
  // Sends Text as the response body (after whatever was queued) and ends the
  // response; nothing for an empty text.
  void SendText(std::string Text);
  // The stream a document hook sends with dfSendStream.
  void SetSendStream(std::string Data);

  // Bytes that have left, for the statistics (attached when admitted).
  std::function<void(THttpConnection& Client, uint32_t Bytes)> OnDataSent;

 protected:
  void LineReceived(std::string_view Line) override;
  void PartialLineReceived() override;
  void DataReceived() override;
  void AllDataSent() override;
  void BytesSent(size_t Count) override;
  void SocketClosed(int Error) override;
  bool AnswerOnItsWay() const override { return FModulesAsked > 0; }

 private:
  void HeaderBlockComplete();
  void ProcessRequest();
  // Hands a message to the modules; Then follows once every module had it (at
  // once when none blocks), unless the connection has gone meanwhile.
  void AskModules(int32_t Code, void* Data, void (THttpConnection::*Then)());
  void BeforeRequestAnswered();
  // After the virtual hosts had their say: the path mapped, checked and
  // offered to the modules.
  void MapRequest();
  bool FindScript(bool& Climbs);
  // After the modules had theirs.
  void AnswerRequest();
  // The request's event and its counters.
  void RequestArrived();
  void Report(uint8_t Level, std::string Text);
  // Carries out what a module asked for; false when the core serves the request.
  bool ActOnModule();
  // Head, then the module's answer from byte From on, sent from the file the
  // answer's text is mapped from.
  void SendAnswerFile(std::string Head, uint64_t From);
  // The request asks for the header block alone.
  bool HeadOnly();
  void ServeByMethod();
  void RaiseHook(const TDocumentHook& Hook, int& Flag);
  void SendRedirect();
  void SendDocument(bool WithBody);
  void SendStream();
  void NextChunk();
  void EndOfResponse();
  std::string HeaderBlock(int Status, int Options, TDateTime FileDate);
  // The error page of a status: placeholders, extra header lines, the event.
  void SendPage(int Status, const TErrorPageValues& Values, std::string_view Extra,
                const std::string& Detail);
  std::string SoftwareLink(std::string_view Software) const;
  bool OpenDocument(TSharedFile& File, struct stat& St);
  void FreeStream();
  // The announced body as it arrives; processing once it is whole.
  void ReceiveBody();
  // Keeps the next bytes of the body; false when the server's bound or the
  // disk refuses them.
  bool StoreBody(std::string_view Bytes);
  // Sets the bytes the body's file counts against the server's disk bound;
  // false, with nothing changed, when more would pass it.
  bool Spool(uint64_t Bytes);
  // Sets the bytes this unfinished request counts against the server's bound;
  // false, with nothing changed, when more would pass it.
  bool Hold(uint64_t Bytes);
  // Counts the head read so far; 503 when it would pass the bound.
  void CountHead();
  // Answers 503 to a request that cannot be held, and gives back its share.
  void RefuseUnheld();
  // Forgets the body received so far; the connection then counts what it
  // keeps (FKept) alone.
  void ReleaseBody();
  // Counts nothing more against either bound: the connection is going, or
  // its request is refused.
  void ReleaseAll();
  // Nothing more is read for this request: the response clock starts.
  void BeginResponse();
  void ArmTimer(std::chrono::milliseconds Delay);
  void StopTimer();
  void TimeLimitReached();

  TServerShared& FShared;
  THttpConnection* FSelf = this;
  TRequestReader FReader;
  std::string FDocument;
  std::string FFileName;
  std::string FRequestRoot;
  // The URL path of the script a longer path named (raw); empty otherwise.
  std::string FScriptPath;
  std::string FContentType;
  // What the checks found at FFileName, while FStatValid.
  struct stat FStat {};
  bool FStatValid = false;
  // File dates are kept in UTC: a local date converted with today's offset is
  // an hour off for the other daylight-saving season.
  TDateTime FFileDate = 0;
  // The date of FDateFor as the mapping found it, so a header block need not
  // ask again.
  std::string FDateFor;
  TDateTime FDateOfDocument = 0;
  std::string FVersion;  // the status line's version before a request line came
  // The send stream: a module's answer in memory or an open file.
  bool FHasStream = false;
  bool FSending = false;
  std::string FStreamText;
  size_t FStreamPos = 0;
  TSharedFile FStreamFile;  // shared with the other answers sending it
  off_t FStreamOffset = 0;
  uint64_t FStreamLeft = 0;
  // The body a Content-Length announced; FBodyWanted < 0 while none is awaited.
  // Only what has arrived is kept: in memory up to kBodyInMemory, then in a
  // nameless file. Once whole it becomes FPosted (the file mapped in place,
  // not copied), which every request record shares.
  static constexpr size_t kBodyInMemory = 64 * 1024;
  int64_t FBodyWanted = -1;
  TSpillBuffer FBody{kBodyInMemory};
  TText FPosted;
  // What this connection holds in memory (its head, FBody while in memory, a
  // body kept in memory), as counted in the server's HeldRequestBytes; FKept of it for as
  // long as the connection lives.
  uint64_t FHeld = 0;
  uint64_t FKept = 0;
  // The bytes of the body's file, as counted in the server's SpooledBodyBytes.
  uint64_t FSpooled = 0;
  std::string FPostedRest;  // bytes that came with the header block (no Content-Length)
  bool FAcceptPostedData = false;
  TRequestRecord FRecord;
  TBeforeRequestInfo FBefore{};
  // ClientTimeout: the timer, whether the request has been read, the bytes
  // written and how many of them the peer had taken at the last look, and when
  // that last grew.
  TReactor::TTimerId FTimer = 0;
  bool FResponding = false;
  uint64_t FWritten = 0;
  uint64_t FTaken = 0;
  std::chrono::steady_clock::time_point FLastProgress;
  // Messages handed to the modules whose answers have not come back yet.
  int FModulesAsked = 0;
};
