// One child program run the CGI way: its standard input and output on pipes, its
// error output to nowhere, started without a shell, its output collected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ctrlFiles.h"

// The step that failed, or None. Spill: the output could not go to its file.
enum class TProcessFailure {
  None,
  OutputPipe,
  InputPipe,
  Start,
  Read,
  TimeLimit,
  IdleLimit,
  OutputLimit,
  Spill
};

// Output a program may write before it leaves memory for a temporary file: a
// large answer then costs disk, not memory, however many clients ask for it.
constexpr size_t kOutputInMemory = 256 * 1024;

struct TProcessLimits {
  int TotalMs = 0;       // 0: none. The output must be complete this long after the start.
  int IdleMs = 0;        // 0: none. Ended when no byte has moved either way for this long.
  size_t MaxOutput = 0;  // 0: none. Ended, with its process group, once it writes more.
};

struct TProcessResult {
  TProcessFailure Failure = TProcessFailure::None;
  int Error = 0;                         // errno of the failed step (0 for the limits)
  TSpillBuffer Output{kOutputInMemory};  // empty after a failure
};

// Starts Program as it is (no arguments, no shell, no splitting), with Environment
// ("NAME=value\0...\0\0") as its whole environment, in its own process group.
// Writes Input to its standard input as far as it reads it, then closes that: the
// end of input. The output is complete when the program closes its standard
// output; a program still running then is ended. Reading and writing are driven
// by poll, so neither side can block the other. Every descriptor is close-on-exec
// and the child is always reaped, also when an exception (such as bad_alloc)
// leaves the run.
TProcessResult RunProcess(const std::string& Program, std::string_view Environment, std::string_view Input,
                          const TProcessLimits& Limits);

// Ends, with SIGKILL, the process group of every program of this process that
// RunProcess started (a child leading its own group). The runs then see their
// output end, return, and reap them. For the stop of the server.
void EndChildProgramGroups();
