// The command interface for other programs: a Unix domain socket
// ostrel-<pid>.sock in $XDG_RUNTIME_DIR, mode 0600, one decimal code per line.
// Only processes of our own user may talk to it; a peer of another user and a
// malformed line are refused (the connection is closed) without effect, and a
// peer that sends nothing for IDLE_LIMIT is let go, so that silent peers
// cannot hold every place for long.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ctrlReactor.h"

class TCommandSocket {
 public:
  // OnCommand runs deferred (TReactor::Defer): after the round that read the
  // code, outside it, so it may open a modal window.
  TCommandSocket(TReactor& Reactor, std::function<void(int Code)> OnCommand);
  ~TCommandSocket();
  TCommandSocket(const TCommandSocket&) = delete;
  TCommandSocket& operator=(const TCommandSocket&) = delete;

  // $XDG_RUNTIME_DIR/ostrel-<pid>.sock; empty when XDG_RUNTIME_DIR is unset.
  static std::string DefaultPath();

  // Listens at Path, replacing a stale socket of that name. Throws
  // std::system_error when it cannot.
  void Open(const std::string& Path);
  // Stops listening, drops the peers and removes the socket file.
  void Close();
  const std::string& Path() const { return FPath; }

 private:
  void AcceptAll();
  void ReadPeer(int Fd);
  // False when the line is malformed.
  bool Line(std::string_view Text);
  void Drop(int Fd);
  void Active(int Fd);

  TReactor& FReactor;
  std::function<void(int)> FOnCommand;
  int FFd = -1;
  std::string FPath;
  struct TPeer {
    std::string Pending;  // bytes of an unfinished line
    TReactor::TTimerId Idle = 0;
  };
  std::map<int, TPeer> FPeers;  // by descriptor
};

inline constexpr std::chrono::seconds IDLE_LIMIT{5};

// A code: decimal digits only (at most 9), a CR before the line end allowed.
std::optional<int> ParseCommandLine(std::string_view Line);
