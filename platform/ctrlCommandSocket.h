// The command interface for other programs: a Unix domain socket
// ostrel-<pid>.sock in $XDG_RUNTIME_DIR, mode 0600, one decimal code per line.
// Only processes of our own user may talk to it; a peer of another user and a
// malformed line are refused (the connection is closed) without effect.
#pragma once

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

  TReactor& FReactor;
  std::function<void(int)> FOnCommand;
  int FFd = -1;
  std::string FPath;
  std::map<int, std::string> FPeers;  // descriptor → bytes of an unfinished line
};

// A code: decimal digits only (at most 9), a CR before the line end allowed.
std::optional<int> ParseCommandLine(std::string_view Line);
