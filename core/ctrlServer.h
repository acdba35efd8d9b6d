// The listening server: owns the listening socket and one THttpConnection per
// accepted client, and tells its owner about both through the hooks it was
// made with. What it works with is given at its construction (TServerServices);
// its settings before each start (SetConfig).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctrlConnection.h"
#include "core/ctrlServerCache.h"
#include "core/ctrlStats.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlSocket.h"
#include "tools/ctrlFileSystem.h"

class TEventReporter;
class TModuleDispatcher;

// The settings of the running server, given by the owner before each start
// (SetConfig) and only read by the core.
struct TServerConfig {
  std::string ServerAddr = "localhost";
  std::string AdminMail;
  bool AllowOutsideRoot = false;
  bool LocalOnly = false;
  bool OneConnPerIP = false;
  std::vector<std::string> DefDocs;  // made from DefFileName by SetConfig
  std::string DefFileName = "index.htm;index.html";
  std::string ServerRoot = "/var/www";  // without a trailing "/"
  int32_t MaxClient = 25;
  std::string ServerName;
  // A body announced by Content-Length beyond this is refused with 413. The
  // record's length is 32-bit and a body on disk is mapped below 4 GiB.
  int64_t MaxPostedData = 256 * 1024 * 1024;
  // The bytes of memory all unfinished requests may hold together: the heads
  // being read and the parts of bodies kept in memory. A request that would
  // pass it is answered 503 and closed.
  uint64_t MaxHeldRequests = 64 * 1024 * 1024;
  // The bytes of disk the bodies kept in files may take together, each until
  // its connection goes; a body that would pass it is answered 503 and closed,
  // so uploads cannot fill the disk they wait on.
  uint64_t MaxSpooledBodies = uint64_t(1) << 30;
  // Seconds a request may take from accept to its last byte, and a response
  // may go without any output leaving; 0 = no limit.
  uint32_t ClientTimeout = 60;
  // Where the server signature on error pages links to.
  std::string HomePage = "https://ostrel.nqx.pl/";
  // How an accepted socket closes; not set leaves it to the system.
  TLingerOnOff Linger = TLingerOnOff::wsLingerNoSet;
  int LingerTimeout = 0;
};

// The owner's hooks; any may be left empty. The document hooks decide what the
// core does with a request (the flags in ctrlConnection.h); the program leaves
// them empty.
using TServerEvent = std::function<void(THttpServer& Sender)>;
using TClientEvent = std::function<void(THttpServer& Sender, THttpConnection& Client, uint16_t Error)>;
struct TServerHooks {
  TServerEvent OnServerStarted{}, OnServerStopped{};
  TClientEvent OnClientConnect{}, OnClientDisconnect{};
  TDocumentHook OnGetDocument{}, OnHeadDocument{}, OnPostDocument{};
  TPostedDataHook OnPostedData{};
};

// What the owner gives the server for its whole life; what is referred to
// must outlive it.
struct TServerServices {
  TReactor& Reactor;
  TServerStats& Stats;                   // the record the core counts into
  std::string DataDir;                   // where the error page templates are
  TEventReporter* Reporter = nullptr;    // nobody listens while null
  TModuleDispatcher* Modules = nullptr;  // no module hears of requests while null
  TServerHooks Hooks = {};
};

// What the connections of one server share with it. The server owns it and
// outlives its connections, which hold it by reference.
struct TServerShared {
  THttpServer& Server;              // the hooks' sender, and its port
  const TServerServices& Services;  // counts, reports, modules, hooks, templates
  const TServerConfig& Config;      // as the owner last set it
  TServerCache Cache;
  // What unfinished requests hold in memory, over all connections
  // (MaxHeldRequests).
  uint64_t HeldRequestBytes = 0;
  // What bodies in files take on disk, over all connections (MaxSpooledBodies).
  uint64_t SpooledBodyBytes = 0;
  // A connection's socket has closed: the server forgets it and reports it.
  std::function<void(THttpConnection& Client, int Error)> Closed;
};

// What a listening address names: "" every address, IPv4 and IPv6 (also for
// "0.0.0.0" and "::"); LISTEN_THIS_COMPUTER 127.0.0.1 and ::1; otherwise the
// one address given, without the brackets an IPv6 address may be written in.
inline constexpr std::string_view LISTEN_THIS_COMPUTER = "localhost";
std::string ListenAddressOf(std::string_view Addr);

class THttpServer {
 public:
  explicit THttpServer(TServerServices Services);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Listens on Addr:Port (ListenAddressOf); nothing when already listening. Throws
  // std::runtime_error with the reason when the socket cannot listen.
  void Start();
  // Closes the listening socket (OnServerStopped at once) and aborts every
  // client; their disconnections are reported after Stop has returned.
  void Stop();
  bool Listening() const { return FListener.Listening(); }

  int ClientCount() const { return int(FClients.size()); }
  THttpConnection* Clients(int Index) const;

  const TServerConfig& Config() const { return FConfig; }
  // The settings of the requests from now on, DefDocs made from DefFileName.
  void SetConfig(TServerConfig Value);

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
  // The port to show wherever one is shown: the one bound while listening,
  // Port otherwise.
  std::string ActualPort() const;

  TReactor& Reactor() { return FReactor; }

 private:
  void Accepted(int Fd, const std::string& PeerAddr, const std::string& PeerPort);
  // A connection's socket has closed: forget it, report it, free it later.
  void ClientClosed(THttpConnection& Client, int Error);
  void Restart();
  void Raise(const TServerEvent& Event);

  TReactor& FReactor;
  const TServerServices FServices;
  TServerConfig FConfig;
  TServerShared FShared;
  TListenSocket FListener;
  TListenSocket FLoopback6;  // ::1 beside 127.0.0.1 for LISTEN_THIS_COMPUTER
  std::string FPort = "80";
  std::string FAddr = "0.0.0.0";
  std::vector<std::unique_ptr<THttpConnection>> FClients;
  std::vector<std::unique_ptr<THttpConnection>> FClosed;  // freed after their event
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
