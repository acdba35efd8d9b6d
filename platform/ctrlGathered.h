// Bytes that leave together: the first bytes after a write hand Later a task
// that writes everything kept since in one piece. Later takes the task (true)
// when it will run it soon, and the bytes until then are only kept; the
// program hands it to the end of the reactor's round (AfterRoundOf, below),
// so what one round produced costs one write. Unset or declining (false),
// bytes are written at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TReactor;

class TGatheredWrites {
 public:
  using TLater = std::function<bool(std::function<void()>)>;
  // Write gets everything kept and tells whether it was written; a burst of
  // MaxKept bytes is written without waiting for the task.
  TGatheredWrites(std::size_t MaxKept, std::function<bool(const std::string&)> Write)
      : FMaxKept(MaxKept), FWrite(std::move(Write)) {}

  // Keeps Bytes, or writes them with what is kept; false only when a write
  // made now failed.
  bool Add(std::string_view Bytes, const TLater& Later);
  // Writes what is kept now; false when that failed (the bytes are lost).
  bool Flush();

 private:
  std::size_t FMaxKept;
  std::function<bool(const std::string&)> FWrite;
  std::string FKept;
  bool FTaskWaiting = false;
  // The task outlives nothing it would touch.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// A Later that hands the task to the end of Reactor's round (declining outside one).
TGatheredWrites::TLater AfterRoundOf(TReactor& Reactor);
