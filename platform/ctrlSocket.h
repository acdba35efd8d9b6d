// Non-blocking TCP sockets on the reactor: a listening socket and the socket of
// one accepted client with line mode, queued sending and the all-data-sent
// notification.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ctrlReactor.h"

// The receive buffer of line mode: bytes in, LF-terminated lines out. A line
// longer than LineLimit bytes without its LF is dropped whole, up to and with
// its LF. No socket: the same bytes split anywhere give the same lines.
class TLineBuffer {
 public:
  static constexpr size_t LineLimit = 65536;

  void Append(std::string_view Bytes);
  // The next complete line with its LF; false when none is complete.
  bool NextLine(std::string& Line);
  // The bytes not handed out as lines.
  std::string_view Rest() const { return std::string_view(FData.data() + FPos, FEnd - FPos); }
  std::string Take();
  // Forgets the bytes not handed out, keeping the storage.
  void Clear() { FPos = FEnd = 0; }
  // The bytes of storage it keeps.
  size_t Held() const { return FData.capacity(); }

 private:
  void Compact();

  std::string FData;  // storage; the bytes are [FPos, FEnd)
  size_t FPos = 0;
  size_t FEnd = 0;
  bool FSkipping = false;  // inside an over-long line
};

// Why Listen failed: the step, the address and port it was given and the
// system's code. A bad address carries getaddrinfo's code, in
// AddressErrorCategory(); the other steps carry errno.
class TListenError : public std::system_error {
 public:
  enum TStep { BadAddress, NoSocket, CannotListen };

  TListenError(TStep Step, std::error_code Code, const std::string& Addr, const std::string& Port);
  TStep Step() const { return FStep; }
  const std::string& Addr() const { return FAddr; }
  const std::string& Port() const { return FPort; }

 private:
  TStep FStep;
  std::string FAddr, FPort;
};

// getaddrinfo's error codes; the message is gai_strerror's.
const std::error_category& AddressErrorCategory();

enum class TLingerOnOff { wsLingerOff, wsLingerOn, wsLingerNoSet };

// Takes a client in as soon as it connects. Deferring the accept until the
// request arrives, during floods of connections, was tried and dropped: it won
// nothing that a side-by-side measurement could tell from the noise, and it
// held a client that says nothing back by a second.
class TListenSocket {
 public:
  // Fd is a connected, non-blocking descriptor the handler takes over.
  using TAcceptHandler =
      std::function<void(int Fd, const std::string& PeerAddr, const std::string& PeerPort)>;

  explicit TListenSocket(TReactor& Reactor) : FReactor(Reactor) {}
  ~TListenSocket() { Close(); }
  TListenSocket(const TListenSocket&) = delete;
  TListenSocket& operator=(const TListenSocket&) = delete;

  // Binds Addr:Port (numeric; port "0" picks a free one) and listens; an
  // empty Addr is every address, IPv6 and IPv4 on one socket (IPv4 alone
  // where the system has no IPv6). Throws TListenError when that fails.
  void Listen(const std::string& Addr, const std::string& Port);
  void Close();
  bool Listening() const { return FFd >= 0; }
  // The port actually bound; empty when not listening.
  std::string BoundPort() const;

  TAcceptHandler OnAccept;

 private:
  void AcceptAll();
  // A listening descriptor for Addr:Port; throws TListenError.
  static int Bind(const std::string& Addr, const std::string& Port);

  TReactor& FReactor;
  int FFd = -1;
  std::string FBoundPort;
  TReactor::TTimerId FRetry = 0;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TClientSocket {
 public:
  // Takes over a connected non-blocking descriptor.
  TClientSocket(TReactor& Reactor, int Fd, std::string PeerAddr, std::string PeerPort);
  virtual ~TClientSocket();
  TClientSocket(const TClientSocket&) = delete;
  TClientSocket& operator=(const TClientSocket&) = delete;

  const std::string& PeerAddr() const { return FPeerAddr; }
  const std::string& PeerPort() const { return FPeerPort; }
  // The bind settings of an accepted socket, which names no address of its own.
  std::string LocalAddr() const { return "0.0.0.0"; }
  std::string LocalPort() const { return "0"; }
  bool Connected() const { return FFd >= 0; }

  // In line mode every received line (with its LF) goes to LineReceived; else
  // the received bytes wait in the buffer and DataReceived is raised.
  void SetLineMode(bool On);
  bool LineMode() const { return FLineMode; }
  // Received bytes not yet handed out as lines.
  std::string_view Buffered() const { return FRcv.Rest(); }
  // Hands out and forgets the buffered bytes.
  std::string TakeBuffered() { return FRcv.Take(); }
  // Forgets the buffered bytes without handing them out.
  void DropBuffered() { FRcv.Clear(); }
  // The memory line mode keeps: the receive buffer and the line handed out.
  size_t LineModeHeld() const { return FRcv.Held() + FLine.capacity(); }

  // Reads what has arrived without waiting for the loop to report it: under
  // load a client's request is often there by the time it is accepted.
  void ReadArrived();

  void SetLinger(TLingerOnOff OnOff, int Timeout);
  // A lingering close was asked for: the close may block or send a reset.
  bool Lingering() const { return FLingering; }

  // Queues bytes. More = true holds them back for what follows (a header block
  // before its body), so both can leave in one segment.
  void Send(std::string_view Data, bool More = false);
  // Queues Count bytes of the open file Fd from Offset; the caller keeps Fd
  // open until AllDataSent or the close. CloseFollows = true: nothing but the
  // close comes after it, so the file's last segment may wait to share it
  // with the FIN.
  void SendFile(int Fd, off_t Offset, uint64_t Count, bool CloseFollows = false);
  bool Sending() const { return !FOut.empty(); }
  // Bytes handed to the system that the peer has not acknowledged yet.
  uint64_t Unacknowledged() const;
  // Ends the sending direction once queued output has left.
  void ShutdownSend();
  // Closes once queued output has left.
  void CloseDelayed();
  // Closes at once, without lingering (the peer sees a reset).
  void Abort();

 protected:
  virtual void LineReceived(std::string_view /*Line*/) {}
  // In line mode, after a read that left bytes waiting for their LF.
  virtual void PartialLineReceived() {}
  virtual void DataReceived() {}
  // The queue has become empty after a Send or SendFile.
  virtual void AllDataSent() {}
  // Bytes have left (counted as they go).
  virtual void BytesSent(size_t /*Count*/) {}
  // The descriptor has been closed: by the peer, an error, Abort or a close.
  // The object may be deleted from here on (not from inside this call).
  virtual void SocketClosed(int /*Error*/) {}
  // True while the owner works on an answer the peer has not had yet: a peer
  // that stops sending after its request still gets it.
  virtual bool AnswerOnItsWay() const { return false; }

  TReactor& Reactor() { return FReactor; }
  // Expires when this socket is destroyed: for tasks posted on its behalf.
  std::weak_ptr<bool> AliveToken() const { return FAlive; }

 private:
  struct TChunk {
    std::string Bytes;
    size_t Pos = 0;
    int FileFd = -1;
    off_t Offset = 0;
    uint64_t Left = 0;
    bool More = false;
  };

  void OnReady(uint32_t Ready);
  void ReadAvailable();
  // Writes what the socket takes; false when the connection failed.
  bool Flush();
  void UpdateMask();
  void CloseNow(int Error, bool Reset);
  // After something was queued: flush, and once the queue is empty, Drained.
  void Queued();
  // The queue is empty: the pending shutdown or close, then AllDataSent (from
  // the loop: at once; otherwise posted to it).
  void Drained(bool FromLoop);

  TReactor& FReactor;
  int FFd;
  std::string FPeerAddr, FPeerPort;
  TLineBuffer FRcv;
  std::string FLine;  // the line being handed out
  bool FLineMode = false;
  std::vector<TChunk> FOut;  // a few entries at most: a header block, a body
  bool FSentSinceNotify = false;
  bool FNotifyPosted = false;
  bool FShutdownPending = false;
  bool FLingering = false;
  bool FClosePending = false;
  bool FEof = false;
  uint32_t FMask = 0;
  uint64_t FDrainedRound = ~uint64_t(0);  // the loop round that read all input
  // Set by the destructor, so a notification posted earlier finds it gone.
  std::shared_ptr<bool> FAlive;
};
