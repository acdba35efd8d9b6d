#include "update/ctrlUpdateRequest.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QVariant>
#include <utility>

TUpdateRequest::TUpdateRequest(int TimeoutMs, int64_t MaxBytes) : FTimeoutMs(TimeoutMs), FMaxBytes(MaxBytes) {
  FManager.setProxy(QNetworkProxy::NoProxy);
  FManager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  FTimer.setSingleShot(true);
  // The limit is on the whole request, so a server that trickles bytes fails too.
  FTimer.callOnTimeout([this] { Finish(std::nullopt); });
}

TUpdateRequest::~TUpdateRequest() {
  FDone = nullptr;
  if (FReply) {
    QNetworkReply* reply = std::exchange(FReply, nullptr);
    QObject::disconnect(reply, nullptr, reply, nullptr);
    reply->abort();
    delete reply;
  }
}

bool TUpdateRequest::Get(const std::string& Url, TDone Done) {
  if (Running()) return false;
  FDone = std::move(Done);
  FBody.clear();
  QUrl url(QString::fromStdString(Url));
  FScheme = url.scheme().toLower();
  if (!url.isValid() || (FScheme != "http" && FScheme != "https")) {
    // Only HTTP has a status to judge the answer by.
    FRefused = true;
    QTimer::singleShot(0, &FTimer, [this] {
      FRefused = false;
      Finish(std::nullopt);
    });
    return true;
  }
  QNetworkRequest request(url);
  FReply = FManager.get(request);
  // Qt's own buffer stays as small as what is taken from it.
  FReply->setReadBufferSize(FMaxBytes + 1);
  QNetworkReply* reply = FReply;
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { Read(); });
  QObject::connect(reply, &QNetworkReply::redirected, reply,
                   [this](const QUrl& Target) { Redirected(Target); });
  QObject::connect(reply, &QNetworkReply::finished, reply, [this] { Finished(); });
  FTimer.start(FTimeoutMs);
  return true;
}

void TUpdateRequest::Read() {
  const QByteArray bytes = FReply->readAll();
  FBody.append(bytes.constData(), size_t(bytes.size()));
  if (int64_t(FBody.size()) > FMaxBytes) Finish(std::nullopt);
}

void TUpdateRequest::Redirected(const QUrl& Target) {
  if (Target.scheme().toLower() != FScheme) {
    Finish(std::nullopt);
    return;
  }
  FReply->redirectAllowed();
}

void TUpdateRequest::Finished() {
  if (FReply->error() != QNetworkReply::NoError) {
    Finish(std::nullopt);
    return;
  }
  const QVariant status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int code = status.isValid() ? status.toInt() : 0;
  if (code < 200 || code > 299) {
    Finish(std::nullopt);
    return;
  }
  Read();
  if (FReply) Finish(std::move(FBody));
}

void TUpdateRequest::Finish(std::optional<std::string> Body) {
  FTimer.stop();
  if (QNetworkReply* reply = std::exchange(FReply, nullptr)) {
    // Only this class's handlers, which all live on the reply itself.
    QObject::disconnect(reply, nullptr, reply, nullptr);
    reply->abort();
    reply->deleteLater();
  }
  FBody.clear();
  // Done may start the next request or free this one: it comes last.
  if (TDone done = std::exchange(FDone, nullptr)) done(std::move(Body));
}
