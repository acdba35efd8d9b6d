// One HTTP GET on Qt's loop with the limits of the update check: the answer
// must come within a time limit, with a 2xx status, in at most MaxBytes of
// head and body together, and a redirect may not change the scheme. No proxy
// is used. The client is our own, on a socket of this thread, so that at a
// limit the connection is closed at once and nothing of it goes on running.
#pragma once

#include <QAbstractSocket>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the head of an answer says, as far as the check needs it.
struct TAnswerHead {
  int Status = 0;
  std::optional<uint64_t> Length;  // Content-Length
  bool Chunked = false;
  std::string Location;
};
// The head up to its blank line (excluded); nothing when the status line is
// no HTTP status line.
std::optional<TAnswerHead> ParseAnswerHead(std::string_view Head);
// A chunked body as far as it has come: true with Body filled once the last
// chunk has arrived; false while more must come; nothing when it is malformed.
std::optional<bool> DecodeChunked(std::string_view Raw, std::string& Body);

class TUpdateRequest {
 public:
  // The body, or nothing when the request failed in any way.
  using TDone = std::function<void(std::optional<std::string> Body)>;

  explicit TUpdateRequest(int TimeoutMs = 30000, int64_t MaxBytes = 64 * 1024);
  // A request still running is dropped (its connection closed); Done is not called.
  ~TUpdateRequest();
  TUpdateRequest(const TUpdateRequest&) = delete;
  TUpdateRequest& operator=(const TUpdateRequest&) = delete;

  // Starts the request and returns; Done runs later from Qt's loop, once
  // (never from inside Get). One request at a time: false while one runs.
  bool Get(const std::string& Url, TDone Done);
  bool Running() const { return FDone != nullptr; }

 private:
  // False when Url cannot be asked (another scheme than the first, no host).
  bool Connect(const QUrl& Url);
  void Read();
  // The answer so far; the request ends here when it is complete or wrong.
  void Judge(bool Closed);
  void Close();
  void Finish(std::optional<std::string> Body);

  int FTimeoutMs;
  int64_t FMaxBytes;
  QTimer FTimer;
  QAbstractSocket* FSocket = nullptr;
  QUrl FUrl;
  QString FScheme;  // of the first address: a redirect keeps it
  int FRedirects = 0;
  int64_t FReceived = 0;  // every byte of every answer of this request
  std::string FRaw;       // the answer being read, head included
  std::optional<TAnswerHead> FHead;
  size_t FBodyAt = 0;  // where the body begins in FRaw
  TDone FDone;
};
