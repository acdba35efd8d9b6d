// The listening server: owns the listening socket and one THttpConnection per
// accepted client, and tells its owner about both through events.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ctrlConnection.h"
#include "core/ctrlFileCache.h"
#include "core/ctrlStats.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlSocket.h"
#include "tools/ctrlFileSystem.h"

class TEventReporter;
class TModuleDispatcher;

// The settings of the running server, filled by the owner before each start and
// only read by the core.
struct TServerConfig {
  std::string ServerAddr = "localhost";
  std::string AdminMail;
  bool AllowOutsideRoot = false;
  bool LocalOnly = false;
  bool OneConnPerIP = false;
  std::vector<std::string> DefDocs;  // built by ParseDefaultDocuments
  std::string DefFileName = "index.htm;index.html";
  std::string ServerRoot = "/var/www";  // without a trailing "/"
  int32_t MaxClient = 25;
  std::string ServerName;
  // A body announced by Content-Length beyond this is refused with 413.
  int64_t MaxPostedData = 16 * 1024 * 1024;
  // The bytes all bodies still arriving may hold together; a body that would
  // pass it is answered 503 and closed.
  uint64_t MaxHeldBodies = 64 * 1024 * 1024;
  // Seconds a request may take from accept to its last byte, and a response
  // may go without any output leaving; 0 = no limit.
  uint32_t ClientTimeout = 60;
  // Where the server signature on error pages links to.
  std::string HomePage = "https://ostrel.nqx.pl/";
};

class THttpServer {
 public:
  using TServerEvent = std::function<void(THttpServer& Sender)>;
  using TClientEvent = std::function<void(THttpServer& Sender, THttpConnection& Client, uint16_t Error)>;

  explicit THttpServer(TReactor& Reactor);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Listens on Addr:Port; nothing when already listening. Throws
  // std::runtime_error with the reason when the socket cannot listen.
  void Start();
  // Closes the listening socket (OnServerStopped at once) and aborts every
  // client; their disconnections are reported after Stop has returned.
  void Stop();
  bool Listening() const { return FListener.Listening(); }

  int ClientCount() const { return int(FClients.size()); }
  THttpConnection* Clients(int Index) const;
  // Rebuilds Config.DefDocs from Config.DefFileName.
  void ParseDefaultDocuments();

  // "Ostrel/2.0": the Server header and the signature on error pages.
  static std::string SrcVersion();

  const std::string& Port() const { return FPort; }
  const std::string& Addr() const { return FAddr; }
  // A changed value restarts listening at once when the server listens (its
  // stopped and started events included).
  void SetPort(const std::string& Value);
  void SetAddr(const std::string& Value);
  // The port actually bound (Port "0" picks one); empty when not listening.
  std::string BoundPort() const { return FListener.BoundPort(); }

  TLingerOnOff LingerOnOff = TLingerOnOff::wsLingerNoSet;
  int LingerTimeout = 0;

  TServerConfig Config;
  // The record the core counts into; the server's own until the owner sets one.
  TServerStats* Stats = &FOwnStats;
  // Nobody listens while null.
  TEventReporter* Reporter = nullptr;
  TModuleDispatcher* Modules = nullptr;
  // Where the error page templates are.
  std::string DataDir = GetDataDir();

  TServerEvent OnServerStarted, OnServerStopped;
  TClientEvent OnClientConnect, OnClientDisconnect;
  TDocumentHook OnGetDocument, OnHeadDocument, OnPostDocument;
  TPostedDataHook OnPostedData;

  TReactor& Reactor() { return FReactor; }

 private:
  friend class THttpConnection;
  void Accepted(int Fd, const std::string& PeerAddr, const std::string& PeerPort);
  // A connection's socket has closed: forget it, report it, free it later.
  void ClientClosed(THttpConnection& Client, int Error);
  void Restart();
  // An error page template; nullopt when it cannot be read. Read again only
  // when the file changes, which a stat tells, once per round of the loop: a
  // burst of error answers in one round looks once.
  std::optional<std::string> Template(const std::string& Path);
  // Small documents and templates.
  TFileCache FFiles{std::size_t(1) << 20};
  // FFiles.Open, with a timer that lets go of the files no longer asked for.
  TSharedFile OpenFile(const std::string& Path, const struct stat& St);
  void WatchOpenFiles();
  void CloseOpenFiles();
  TReactor::TTimerId FIdleFilesTimer = 0;

  TReactor& FReactor;
  TListenSocket FListener;
  std::string FPort = "80";
  std::string FAddr = "0.0.0.0";
  std::vector<std::unique_ptr<THttpConnection>> FClients;
  std::vector<std::unique_ptr<THttpConnection>> FClosed;  // freed after their event
  TServerStats FOwnStats{};
  // The bytes of bodies that have not arrived whole yet, over all connections.
  uint64_t FHeldBodyBytes = 0;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
