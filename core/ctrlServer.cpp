#include "core/ctrlServer.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "core/ctrlPaths.h"
#include "interfaces/ctrlVersion.h"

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

THttpServer::THttpServer(TReactor& Reactor) : FReactor(Reactor), FListener(Reactor) {
  FListener.OnAccept = [this](int Fd, const std::string& PeerAddr, const std::string& PeerPort) {
    Accepted(Fd, PeerAddr, PeerPort);
  };
}

THttpServer::~THttpServer() {
  *FAlive = false;
  CloseOpenFiles();
  FListener.Close();
  // Connections close without events: nobody is left to hear them.
  FClients.clear();
  FClosed.clear();
}

std::string THttpServer::SrcVersion() { return PROGRAM_PRODUCT; }

void THttpServer::Start() {
  if (FListener.Listening()) return;
  try {
    FListener.Listen(FAddr, FPort);
  } catch (const TListenError& e) {
    throw std::runtime_error(ListenFailure(e));
  }
  if (OnServerStarted) OnServerStarted(*this);
}

void THttpServer::Stop() {
  if (!FListener.Listening()) return;
  FListener.Close();
  // A stopped server holds no file of the folder open.
  CloseOpenFiles();
  if (OnServerStopped) OnServerStopped(*this);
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

TSharedFile THttpServer::OpenFile(const std::string& Path, const struct stat& St) {
  TSharedFile file = FFiles.Open(Path, St);
  if (file && !FIdleFilesTimer) WatchOpenFiles();
  return file;
}

void THttpServer::WatchOpenFiles() {
  // A file stays open a second or two after it was last asked for; an idle
  // server holds none and has no timer.
  FIdleFilesTimer = FReactor.AddTimer(std::chrono::seconds(1), [this] {
    FIdleFilesTimer = 0;
    if (FFiles.CloseIdle()) WatchOpenFiles();
  });
}

void THttpServer::CloseOpenFiles() {
  FFiles.CloseAll();
  if (FIdleFilesTimer) FReactor.CancelTimer(FIdleFilesTimer);
  FIdleFilesTimer = 0;
}

void THttpServer::ParseDefaultDocuments() { Config.DefDocs = SplitDefaultDocuments(Config.DefFileName); }

void THttpServer::Restart() {
  if (!FListener.Listening()) return;
  FListener.Close();
  if (OnServerStopped) OnServerStopped(*this);
  Start();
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
  auto conn = std::make_unique<THttpConnection>(*this, FReactor, Fd, PeerAddr, PeerPort);
  THttpConnection& c = *conn;
  c.SetLinger(LingerOnOff, LingerTimeout);
  c.SetLineMode(true);
  c.OnGetDocument = OnGetDocument;
  c.OnHeadDocument = OnHeadDocument;
  c.OnPostDocument = OnPostDocument;
  c.OnPostedData = OnPostedData;
  c.ServerSoftware = SrcVersion();
  c.Config = &Config;
  c.StartTimeLimit();
  FClients.push_back(std::move(conn));
  if (OnClientConnect) OnClientConnect(*this, c, 0);
  c.ReadArrived();
}

void THttpServer::ClientClosed(THttpConnection& Client, int Error) {
  auto it = std::find_if(FClients.begin(), FClients.end(), [&](auto& p) { return p.get() == &Client; });
  if (it == FClients.end()) return;
  FClosed.push_back(std::move(*it));
  FClients.erase(it);
  // Reported from the loop: Stop returns before its clients' disconnections,
  // and the connection may still be inside its own notification now.
  std::weak_ptr<bool> alive = FAlive;
  THttpConnection* c = &Client;
  FReactor.Post([this, alive, c, Error] {
    auto a = alive.lock();
    if (!a || !*a) return;
    if (OnClientDisconnect) OnClientDisconnect(*this, *c, uint16_t(Error));
    std::erase_if(FClosed, [c](auto& p) { return p.get() == c; });
  });
}

std::optional<std::string> THttpServer::Template(const std::string& Path) {
  struct stat st;
  if (!FFiles.Stat(Path, st, FReactor.Round())) return std::nullopt;
  if (const std::string* kept = FFiles.Find(Path, st)) return *kept;
  std::optional<std::string> text;
  try {
    text = LoadFileBytes(Path);
  } catch (...) {
  }
  if (text) FFiles.Keep(Path, st, *text);
  return text;
}
