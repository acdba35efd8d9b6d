// Test support: a real THttpServer on 127.0.0.1 on its own thread, and a
// blocking HTTP client.
//
//   TTestServer srv(root, &dispatcher, &reporter);   // either pointer may be null
//   srv.Config().ClientTimeout = 2;                   // settings, before Start
//   srv.Start();                                      // ephemeral port
//   THttpResponse r = HttpRequest(srv.Port(), "GET / HTTP/1.0\r\n\r\n");
//   EXPECT_EQ(r.Status, 200);
//   srv.Stop();                                       // the destructor stops too
//
// Threads: the server and its reactor live on the server thread only. Before
// Start the test thread may use Server(); after Start, reach the server only
// through Call, which runs a function on that thread and waits for it. The
// dispatcher, the reporter and the hooks are called on the server thread: a
// fake that the test thread reads must lock (the fakes below do).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ctrlServer.h"
#include "interfaces/ctrlDispatch.h"
#include "interfaces/ctrlReporting.h"

class TTestServer {
 public:
  // Root is the document root. Templates come from DataDir, or from the
  // source tree's Data/ folder when it is empty.
  explicit TTestServer(std::string Root, TModuleDispatcher* Modules = nullptr,
                       TEventReporter* Reporter = nullptr, TServerHooks Hooks = {}, std::string DataDir = {});
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  // Before Start only (afterwards through Call).
  THttpServer& Server() { return *FServer; }
  // The settings Start gives the server; before Start only.
  TServerConfig& Config() { return FConfig; }
  // Changes the settings, while the server runs too.
  void Configure(const std::function<void(TServerConfig&)>& Edit);

  // Listens on 127.0.0.1, port 0, and runs the loop; throws what Start throws.
  void Start();
  // Stops the server and ends the thread. Nothing when not started.
  void Stop();
  // The bound port (valid after Start).
  uint16_t Port() const { return FPort; }

  // Runs Fn on the server thread and waits for it; exceptions come back here.
  void Call(const std::function<void(THttpServer&)>& Fn);
  // A copy of the statistics record, taken on the server thread.
  TServerStats Stats();
  // The record the server counts into: before Start or inside Call.
  TServerStats& Counters();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::unique_ptr<THttpServer> FServer;
  TServerConfig FConfig;
  uint16_t FPort = 0;
};

// ---- client ----

struct THttpResponse {
  std::string Raw;                                           // every byte received until the server closed
  std::string StatusLine;                                    // without its CR LF
  int Status = 0;                                            // 0 when no status line came
  std::vector<std::pair<std::string, std::string>> Headers;  // in order, value without leading blanks
  std::string Body;                                          // everything after the blank line
  bool Reset = false;                                        // the connection ended with a reset, not a close

  // The first header of that name (case-insensitive); empty when absent.
  std::string Header(std::string_view Name) const;
  bool HasHeader(std::string_view Name) const;
};

// Splits raw response bytes into status line, headers and body.
THttpResponse ParseResponse(std::string Raw);

// Connects to 127.0.0.1:Port (or Host, a numeric IPv4 or IPv6 address), sends
// Request as it is, reads until the server closes (or TimeoutMs passes: then
// the test fails through gtest) and parses.
THttpResponse HttpRequest(uint16_t Port, std::string_view Request, int TimeoutMs = 10000,
                          const std::string& Host = "127.0.0.1");

// A connected blocking client for tests that send in pieces or hold a
// connection open.
class TTestClient {
 public:
  // Connected() tells whether the connection was made. Host is a numeric
  // IPv4 or IPv6 address; From, when given, the local address to connect from.
  explicit TTestClient(uint16_t Port, const std::string& Host = "127.0.0.1", const std::string& From = "");
  ~TTestClient();
  TTestClient(const TTestClient&) = delete;
  TTestClient& operator=(const TTestClient&) = delete;

  bool Connected() const { return FFd >= 0; }
  void Send(std::string_view Bytes);
  // Tells the server that no more bytes come (half close).
  void ShutdownSend();
  // Reads until the server closes or TimeoutMs passes.
  THttpResponse ReadResponse(int TimeoutMs = 10000);
  // Reads at most Max bytes that are available within TimeoutMs.
  std::string ReadSome(size_t Max, int TimeoutMs = 10000);
  // Waits until the server closes; true when it did within TimeoutMs.
  bool WaitClosed(int TimeoutMs = 10000);
  void Close();
  int Fd() const { return FFd; }
  // This end's port: the peer port the server sees.
  uint16_t LocalPort() const;

 private:
  // Appends what arrives to Out; true when the server closed in time.
  bool ReadUntilClosed(int TimeoutMs, std::string& Out);

  int FFd = -1;
  bool FReset = false;
};

// ---- fakes for the seams ----

// Records every event; safe to read from the test thread.
class TRecordingReporter : public TEventReporter {
 public:
  struct TEvent {
    uint8_t Level;
    std::string Source, Text;
    bool Logged;  // LogEvent rather than ReportEvent
  };
  void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) override;
  int LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) override;
  std::vector<TEvent> Events();
  // Whether some event has exactly this level and text.
  bool Has(uint8_t Level, std::string_view Text);

 private:
  std::mutex FLock;
  std::vector<TEvent> FEvents;
};

// Records the codes it gets and hands each message to a handler the test sets
// (on the server thread): the place to set an Action or a DocumentRoot.
class TFakeDispatcher : public TModuleDispatcher {
 public:
  std::function<void(TBeforeRequestInfo&)> OnBeforeRequest;
  std::function<void(TRequestInfo&)> OnRequest;

  int32_t Dispatch(int32_t Code, void* Data, void* Extra) override;
  std::vector<int32_t> Codes();

 private:
  std::mutex FLock;
  std::vector<int32_t> FCodes;
};
