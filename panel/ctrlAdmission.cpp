// Client admission: every accepted client is admitted or answered 503 here, and
// the modules hear of the admitted ones.
#include <memory>

#include "core/ctrlConnection.h"
#include "core/ctrlServer.h"
#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlReport.h"
#include "panel/ctrlServerControl.h"
#include "panel/ctrlStatistics.h"

void TServerControl::ServerClientConnect(THttpConnection& Client) {
  const TServerConfig& config = FServer.Config();
  TServerStats& stats = FStatistics.Stats();
  const std::string& addr = Client.PeerAddr();
  if (config.LocalOnly && addr != "localhost" && addr != "127.0.0.1" && addr != "::1") {
    Refuse(Client, "Zdalne połączenia z serwerem zostały tymczasowo zablokowane.");
    return;
  }
  // The new client is already counted.
  if (config.MaxClient > 0 && FServer.ClientCount() > config.MaxClient) {
    Refuse(Client, "");
    return;
  }
  if (config.OneConnPerIP) {
    for (int i = 0; i < FServer.ClientCount(); ++i) {
      THttpConnection* other = FServer.Clients(i);
      if (other != &Client && other->PeerAddr() == addr) {
        Client.SendError(503);
        return;
      }
    }
  }
  Client.OnDataSent = [&stats](THttpConnection&, uint32_t Bytes) {
    stats.SessionSent += Bytes;
    stats.TotalSent += Bytes;
  };
  UpdateServerStateAtConnection();
  FReporter.ReportEvent(0, addr, "Nowe połączenie.");
  SetShort(stats.LastConnection, addr);
  NotifyModules(pmClientConnect, Client);
}

void TServerControl::ServerClientDisconnect(THttpConnection& Client) {
  UpdateServerStateAtConnection();
  FReporter.ReportEvent(0, Client.PeerAddr(), "Rozłączony.");
  NotifyModules(pmClientDisconnect, Client);
}

void TServerControl::Refuse(THttpConnection& Client, const std::string& Reason) {
  TRequestRecord record;
  Client.BuildRequestInfo(record.Info);
  SetText(record.Info.Reason, Reason);
  record.Info.Action = raError;
  record.Info.Status = 503;
  Client.SendErrorPage(record.Info);
}

void TServerControl::NotifyModules(int32_t Code, THttpConnection& Client) {
  // Most modules want requests only: the texts are made for those that listen.
  if (!FModules.Wanted(Code)) return;
  // Kept until every module has heard it, which may be after this returns.
  auto info = std::make_shared<TClientInfo>();
  SetText(info->RemoteAddr, Client.PeerAddr());
  SetText(info->RemotePort, Client.PeerPort());
  SetText(info->LocalAddr, FServer.Addr());
  SetText(info->LocalPort, ShownPort());
  FModules.DispatchAsync(Code, info.get(), Client.ModuleExtra(), [info] { ClearClientInfo(*info); });
}
