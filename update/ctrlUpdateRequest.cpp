/*
 * Fetches one address over HTTP/1.1 on a plain or TLS socket, driven by Qt's event loop. Get arms
 * the time limit and calls Connect, which opens a socket and queues the request; arriving bytes go
 * through Read into FRaw, and Judge decides after each portion whether the answer is complete,
 * broken or still growing. A redirect makes Judge call Connect again, while the time limit and the
 * counts of bytes and redirects carry on. Finish ends the request: it clears the state and then
 * hands over the body, or nullopt on failure.
 */
#include "update/ctrlUpdateRequest.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <utility>
#include <vector>

#include "tools/ctrlAsciiText.h"

namespace {

// More than any sane update server needs; a loop of them ends at the time limit anyway.
constexpr int kMaxRedirects = 10;

// Other 3xx codes are not followed and count as failures in Judge.
bool IsRedirect(int Status) {
  return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

// Where the head ends (its blank line, CR LF or bare LF) and how long that end is.
size_t HeadEnd(std::string_view Raw, size_t& EndLength) {
  const size_t crlf = Raw.find("\r\n\r\n");
  const size_t lf = Raw.find("\n\n");
  // The earlier blank line wins, because the body may contain one of the other kind. If neither is
  // there, npos is returned and the caller waits for more.
  if (lf != std::string_view::npos && (crlf == std::string_view::npos || lf < crlf)) {
    EndLength = 2;
    return lf;
  }
  EndLength = 4;
  return crlf;
}

std::optional<uint64_t> Decimal(std::string_view Text) {
  // Eighteen digits always fit into 64 bits, so the sum below cannot overflow. Signs and blanks
  // are refused too.
  if (Text.empty() || Text.size() > 18) return std::nullopt;
  uint64_t n = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
  }
  return n;
}

}  // namespace

std::optional<TAnswerHead> ParseAnswerHead(std::string_view Head) {
  std::vector<std::string> lines = SplitTextLines(Head);
  if (lines.empty()) return std::nullopt;
  const std::string& first = lines.front();
  const size_t space = first.find(' ');
  // In "HTTP/1.1 200 OK" the space is at 8 and the status at 9 to 11, so the line needs at least
  // 12 characters. The reason phrase may be missing, but a fourth digit is refused below.
  if (!first.starts_with("HTTP/") || space == std::string::npos || first.size() < space + 4)
    return std::nullopt;
  const std::optional<uint64_t> status = Decimal(std::string_view(first).substr(space + 1, 3));
  if (!status || (first.size() > space + 4 && first[space + 4] != ' ')) return std::nullopt;
  TAnswerHead head;
  head.Status = int(*status);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = TrimView(line.substr(0, colon));
    const std::string_view value = TrimView(line.substr(colon + 1));
    if (SameText(name, "Content-Length")) {
      head.Length = Decimal(value);
      // With an unreadable length the end of the body cannot be told, so the whole head is
      // refused.
      if (!head.Length) return std::nullopt;
    } else if (SameText(name, "Transfer-Encoding")) {
      head.Chunked = PosText("chunked", value) > 0;
    } else if (SameText(name, "Location")) {
      head.Location = std::string(value);
    }
  }
  return head;
}

// Returns true when the body is whole, false when more bytes are needed and nullopt when the
// coding is broken. Each call decodes from the start, so Body is of use only after true. "3",
// "abc" and "0", each ended by CR LF, and a last blank line give "abc".
std::optional<bool> DecodeChunked(std::string_view Raw, std::string& Body) {
  Body.clear();
  for (size_t at = 0;;) {
    const size_t eol = Raw.find("\r\n", at);
    if (eol == std::string_view::npos) return false;
    std::string_view sizeText = TrimView(Raw.substr(at, eol - at));
    // Drops a chunk extension: "1a;x=1" is read as 1a, which is 26 bytes.
    sizeText = TrimView(sizeText.substr(0, sizeText.find(';')));
    // Eight hexadecimal digits keep the size below 2^32, so the sums with it further down cannot
    // wrap round.
    if (sizeText.empty() || sizeText.size() > 8) return std::nullopt;
    uint64_t size = 0;
    for (char c : sizeText) {
      const char lower = LowerChar(c);
      if (!(c >= '0' && c <= '9') && !(lower >= 'a' && lower <= 'f')) return std::nullopt;
      size = size * 16 + uint64_t(HexDigit(c));
    }
    at = eol + 2;
    if (size == 0) {
      // The trailer, if any, ends with a blank line.
      const std::string_view rest = Raw.substr(at);
      return rest.starts_with("\r\n") || rest.find("\r\n\r\n") != std::string_view::npos;
    }
    // The chunk is taken only when its closing CR LF has arrived as well, as the next line checks
    // it.
    if (Raw.size() < at + size + 2) return false;
    if (Raw.substr(at + size, 2) != "\r\n") return std::nullopt;
    Body.append(Raw.substr(at, size));
    at += size + 2;
  }
}

TUpdateRequest::TUpdateRequest(int TimeoutMs, int64_t MaxBytes) : FTimeoutMs(TimeoutMs), FMaxBytes(MaxBytes) {
  FTimer.setSingleShot(true);
  // The limit is on the whole request, redirects included, so a server that
  // trickles bytes fails too.
  FTimer.callOnTimeout([this] { Finish(std::nullopt); });
}

TUpdateRequest::~TUpdateRequest() {
  // Cleared first, so that destroying a running request never calls back into its owner.
  FDone = nullptr;
  Close();
}

// Returns false, without ever calling Done, while another request is running. An unusable address
// still returns true and is reported through Done.
bool TUpdateRequest::Get(const std::string& Url, TDone Done) {
  if (Running()) return false;
  FDone = std::move(Done);
  const QUrl url(QString::fromStdString(Url));
  // Connect compares each address with this scheme, so a redirect from https to http, or the other
  // way, ends the request.
  FScheme = url.scheme().toLower();
  FRedirects = 0;
  FReceived = 0;
  FTimer.start(FTimeoutMs);
  // Done never runs inside Get: a failure is told on the next turn of the loop.
  if (!Connect(url)) QTimer::singleShot(0, &FTimer, [this] { Finish(std::nullopt); });
  return true;
}

bool TUpdateRequest::Connect(const QUrl& Url) {
  Close();
  // Only HTTP has a status to judge the answer by.
  const QString scheme = Url.scheme().toLower();
  const bool tls = scheme == "https";
  if (!Url.isValid() || Url.host().isEmpty() || scheme != FScheme || (!tls && scheme != "http")) return false;
  if (tls && !QSslSocket::supportsSsl()) return false;
  FUrl = Url;
  // Only what belongs to one connection is reset here. FReceived and FRedirects keep counting over
  // the whole chain of redirects.
  FRaw.clear();
  FHead.reset();
  FBodyAt = 0;
  QAbstractSocket* socket = tls ? static_cast<QAbstractSocket*>(new QSslSocket) : new QTcpSocket;
  FSocket = socket;
  socket->setProxy(QNetworkProxy::NoProxy);
  // Qt reads from the system no further ahead than the limit.
  socket->setReadBufferSize(FMaxBytes + 1);
  QObject::connect(socket, &QAbstractSocket::readyRead, socket, [this] { Read(); });
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] {
    Read();
    if (FSocket) Judge(true);
  });
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                   [this](QAbstractSocket::SocketError Error) {
                     // The request asks for "Connection: close", so the server's closing is a
                     // normal end. Other errors, a failed TLS handshake among them, end the
                     // request without a body.
                     if (Error != QAbstractSocket::RemoteHostClosedError) return Finish(std::nullopt);
                     Read();
                     if (FSocket) Judge(true);
                   });
  const quint16 port = quint16(Url.port(tls ? 443 : 80));
  if (tls)
    static_cast<QSslSocket*>(socket)->connectToHostEncrypted(Url.host(), port);
  else
    socket->connectToHost(Url.host(), port);
  QByteArray target = Url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  // An address that is only a host has no path, but the request line needs one.
  if (target.isEmpty()) target = "/";
  // Carries the port only when the address names one, and leaves out a user name and password.
  const QByteArray host = Url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
  // Written now, sent once connected (and enciphered).
  socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
  return true;
}

void TUpdateRequest::Read() {
  if (!FSocket) return;
  const QByteArray bytes = FSocket->readAll();
  FReceived += bytes.size();
  // Heads, chunk sizes and redirect answers count too. Exactly FMaxBytes is still accepted; the
  // read buffer's one extra byte lets an excess show.
  if (FReceived > FMaxBytes) return Finish(std::nullopt);
  FRaw.append(bytes.constData(), size_t(bytes.size()));
  // Judge may end the request, and Done may then free this object, so nothing may follow.
  if (!bytes.isEmpty()) Judge(false);
}

void TUpdateRequest::Judge(bool Closed) {
  // Goes round again only after an interim answer, such as a 100 with the 200 behind it in the
  // same bytes.
  while (!FHead) {
    size_t endLength = 0;
    const size_t end = HeadEnd(FRaw, endLength);
    if (end == std::string::npos) {
      if (Closed) Finish(std::nullopt);
      return;
    }
    FHead = ParseAnswerHead(std::string_view(FRaw).substr(0, end));
    if (!FHead) return Finish(std::nullopt);
    FBodyAt = end + endLength;
    if (FHead->Status >= 100 && FHead->Status < 200) {
      // An interim answer: the real one follows.
      FRaw.erase(0, FBodyAt);
      FHead.reset();
      continue;
    }
    if (IsRedirect(FHead->Status)) {
      // Ten redirects are followed and the eleventh fails. resolved() handles relative addresses
      // and yields a new QUrl, which stays valid while Connect clears FHead and replaces FUrl.
      if (FHead->Location.empty() || ++FRedirects > kMaxRedirects ||
          !Connect(FUrl.resolved(QUrl(QString::fromStdString(FHead->Location)))))
        Finish(std::nullopt);
      return;
    }
    if (FHead->Status < 200 || FHead->Status > 299) return Finish(std::nullopt);
  }
  const std::string_view body = std::string_view(FRaw).substr(FBodyAt);
  if (FHead->Chunked) {
    std::string decoded;
    // Chunked coding goes before a Content-Length when the head has both.
    const std::optional<bool> whole = DecodeChunked(body, decoded);
    if (!whole) return Finish(std::nullopt);
    if (*whole) return Finish(std::move(decoded));
  } else if (FHead->Length) {
    // Bytes beyond the stated length are cut off. A length of 0 finishes at once with an empty
    // body, which is not a failure.
    if (body.size() >= *FHead->Length) return Finish(std::string(body.substr(0, *FHead->Length)));
  } else if (Closed) {
    // Without a length or chunks, only the end of the connection marks the end of the body.
    return Finish(std::string(body));
  }
  // Cut short.
  if (Closed) Finish(std::nullopt);
}

void TUpdateRequest::Close() {
  // FSocket is null and the handlers are gone before abort(), so the signals it raises cannot lead
  // back into Read or Finish.
  if (QAbstractSocket* socket = std::exchange(FSocket, nullptr)) {
    // Only this class's handlers, which all live on the socket itself.
    QObject::disconnect(socket, nullptr, socket, nullptr);
    socket->abort();
    // Its own signal may be running now.
    socket->deleteLater();
  }
}

// Body is taken by value because the FRaw it was cut from is cleared here. FDone is emptied before
// the call, so one request reports at most once.
void TUpdateRequest::Finish(std::optional<std::string> Body) {
  FTimer.stop();
  Close();
  FRaw.clear();
  FRaw.shrink_to_fit();
  // Done may start the next request or free this one: it comes last.
  if (TDone done = std::exchange(FDone, nullptr)) done(std::move(Body));
}
