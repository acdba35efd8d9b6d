// Loading module libraries and calling into them under a guard.
#pragma once

#include <exception>
#include <functional>
#include <string>

// dlopen(RTLD_NOW | RTLD_LOCAL); null when the file is no loadable library
// (Error then says why). A path without a slash names a file in the current
// folder, never one on the library search path.
void* OpenLibrary(const std::string& Path, std::string* Error = nullptr);
void* LibrarySymbol(void* Library, const char* Name);
void CloseLibrary(void* Library);

// What became of a guarded call.
struct TGuardResult {
  enum TKind { Ok, Exception, Fault } Kind = Ok;
  int Signal = 0;            // for Fault: SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT
  std::exception_ptr Error;  // for Exception: what was thrown

  explicit operator bool() const { return Kind == Ok; }
  std::string What() const;
};

// Runs Call so that neither a C++ exception nor a processor fault raised inside
// it escapes: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (abort, a failed
// assertion, std::terminate) return here through an alternate signal stack (a
// stack overflow included). Outside a guarded call a
// fault goes to whatever handling it had before the first guard. Code interrupted by a fault does not
// unwind: its destructors do not run.
TGuardResult GuardedCall(const std::function<void()>& Call);

// For the calls whose failures belong to the caller: a fault becomes a
// std::runtime_error, an exception is thrown on unchanged.
void RethrowFailure(const TGuardResult& Result);
