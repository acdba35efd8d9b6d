// One HTTP GET on Qt's loop with the limits of the update check: the answer
// must come within a time limit, with a 2xx status, in at most MaxBytes, and
// a redirect may not change the scheme. No proxy is used.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TUpdateRequest {
 public:
  // The body, or nothing when the request failed in any way.
  using TDone = std::function<void(std::optional<std::string> Body)>;

  explicit TUpdateRequest(int TimeoutMs = 30000, int64_t MaxBytes = 64 * 1024);
  // A request still running is dropped; Done is not called.
  ~TUpdateRequest();
  TUpdateRequest(const TUpdateRequest&) = delete;
  TUpdateRequest& operator=(const TUpdateRequest&) = delete;

  // Starts the request and returns; Done runs later from Qt's loop, once
  // (never from inside Get). One request at a time: false while one runs.
  bool Get(const std::string& Url, TDone Done);
  bool Running() const { return FReply != nullptr || FRefused; }

 private:
  void Read();
  void Redirected(const QUrl& Target);
  void Finished();
  void Finish(std::optional<std::string> Body);

  int FTimeoutMs;
  int64_t FMaxBytes;
  QNetworkAccessManager FManager;
  QTimer FTimer;
  QNetworkReply* FReply = nullptr;
  QString FScheme;
  bool FRefused = false;  // not http or https: fails on the next turn of the loop
  std::string FBody;
  TDone FDone;
};
