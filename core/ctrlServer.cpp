#include "core/ctrlServer.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "core/ctrlPaths.h"
#include "interfaces/ctrlDispatch.h"
#include "interfaces/ctrlVersion.h"
#include "tools/ctrlAsciiText.h"

namespace {

// The sentence the event log shows when the socket cannot listen.
std::string ListenFailure(const TListenError& Error) {
  std::string where = Error.Addr() + ":" + Error.Port() + ": ";
  std::string why = Error.code().message();
  switch (Error.Step()) {
    case TListenError::BadAddress:
      return "Nieprawidłowy adres " + where + why;
    case TListenError::NoSocket:
      return "socket: " + why;
    case TListenError::CannotListen:
      break;
  }
  return "Nie można nasłuchiwać na " + where + why;
}

}  // namespace

std::string ListenAddressOf(std::string_view Addr) {
  Addr = TrimView(Addr);
  if (Addr.size() >= 2 && Addr.front() == '[' && Addr.back() == ']') Addr = Addr.substr(1, Addr.size() - 2);
  if (Addr == "0.0.0.0" || Addr == "::") return "";
  if (SameText(Addr, LISTEN_THIS_COMPUTER)) return std::string(LISTEN_THIS_COMPUTER);
  return std::string(Addr);
}

THttpServer::THttpServer(TServerServices Services)
    : FReactor(Services.Reactor),
      FServices(std::move(Services)),
      FShared{*this,
              FServices,
              FConfig,
              TServerCache(FReactor),
              0,
              0,
              [this](THttpConnection& Client, int Error) { ClientClosed(Client, Error); }},
      FListener(FReactor),
      FLoopback6(FReactor) {
  FConfig.DefDocs = SplitDefaultDocuments(FConfig.DefFileName);
  auto accepted = [this](int Fd, const std::string& PeerAddr, const std::string& PeerPort) {
    Accepted(Fd, PeerAddr, PeerPort);
  };
  FListener.OnAccept = accepted;
  FLoopback6.OnAccept = accepted;
}

THttpServer::~THttpServer() {
  *FAlive = false;
  FShared.Cache.CloseFiles();
  FListener.Close();
  FLoopback6.Close();
  // Connections close without events: nobody is left to hear them.
  FClients.clear();
  FClosed.clear();
}

std::string THttpServer::SrcVersion() { return PROGRAM_PRODUCT; }

void THttpServer::Start() {
  if (FListener.Listening()) return;
  std::string addr = ListenAddressOf(FAddr);
  try {
    FListener.Listen(addr == LISTEN_THIS_COMPUTER ? "127.0.0.1" : addr, FPort);
  } catch (const TListenError& e) {
    throw std::runtime_error(ListenFailure(e));
  }
  // This computer's IPv6 address where the system has one, on the same port.
  if (addr == LISTEN_THIS_COMPUTER) {
    try {
      FLoopback6.Listen("::1", FListener.BoundPort());
    } catch (const TListenError&) {
    }
  }
  Raise(FServices.Hooks.OnServerStarted);
}

void THttpServer::Stop() {
  if (!FListener.Listening()) return;
  FListener.Close();
  FLoopback6.Close();
  // A stopped server holds no file of the folder open.
  FShared.Cache.CloseFiles();
  Raise(FServices.Hooks.OnServerStopped);
  for (int i = int(FClients.size()) - 1; i >= 0; --i) {
    if (i >= int(FClients.size())) continue;
    try {
      FClients[size_t(i)]->Abort();
    } catch (...) {
      // One failing client must not keep the others connected.
    }
  }
}

THttpConnection* THttpServer::Clients(int Index) const {
  if (Index < 0 || Index >= int(FClients.size())) return nullptr;
  return FClients[size_t(Index)].get();
}

void THttpServer::Raise(const TServerEvent& Event) {
  if (Event) Event(*this);
}

void THttpServer::SetConfig(TServerConfig Value) {
  FConfig = std::move(Value);
  FConfig.DefDocs = SplitDefaultDocuments(FConfig.DefFileName);
}

void THttpServer::Restart() {
  if (!FListener.Listening()) return;
  FListener.Close();
  FLoopback6.Close();
  Raise(FServices.Hooks.OnServerStopped);
  Start();
}

std::string THttpServer::ActualPort() const {
  std::string bound = BoundPort();
  return bound.empty() ? FPort : bound;
}

void THttpServer::SetPort(const std::string& Value) {
  if (Value == FPort) return;
  FPort = Value;
  Restart();
}

void THttpServer::SetAddr(const std::string& Value) {
  if (Value == FAddr) return;
  FAddr = Value;
  Restart();
}

void THttpServer::Accepted(int Fd, const std::string& PeerAddr, const std::string& PeerPort) {
  auto conn = std::make_unique<THttpConnection>(FShared, Fd, PeerAddr, PeerPort);
  THttpConnection& c = *conn;
  c.SetLinger(FConfig.Linger, FConfig.LingerTimeout);
  c.SetLineMode(true);
  c.StartTimeLimit();
  FClients.push_back(std::move(conn));
  if (FServices.Hooks.OnClientConnect) FServices.Hooks.OnClientConnect(*this, c, 0);
  c.ReadArrived();
}

void THttpServer::ClientClosed(THttpConnection& Client, int Error) {
  // The one that closes is nearly always among the newest: looked for from the
  // end, so the connections that wait cost nothing here.
  auto found = std::find_if(FClients.rbegin(), FClients.rend(), [&](auto& p) { return p.get() == &Client; });
  if (found == FClients.rend()) return;
  auto it = std::prev(found.base());
  FClosed.push_back(std::move(*it));
  FClients.erase(it);
  // Reported from the loop: Stop returns before its clients' disconnections,
  // and the connection may still be inside its own notification now.
  std::weak_ptr<bool> alive = FAlive;
  THttpConnection* c = &Client;
  FReactor.Post([this, alive, c, Error] {
    auto a = alive.lock();
    if (!a || !*a) return;
    if (FServices.Hooks.OnClientDisconnect) FServices.Hooks.OnClientDisconnect(*this, *c, uint16_t(Error));
    // A module may still be answering it on a thread of its own.
    auto forget = [this, alive, c] {
      auto a = alive.lock();
      if (a && *a) std::erase_if(FClosed, [c](auto& p) { return p.get() == c; });
    };
    if (FServices.Modules) return FServices.Modules->WhenIdle(c->ModuleExtra(), forget);
    forget();
  });
}
