#include "platform/ctrlLibrary.h"

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>

void* OpenLibrary(const std::string& Path, std::string* Error) {
  // dlopen searches the library path for a bare name; a module is a file.
  std::string path = Path.find('/') == std::string::npos ? "./" + Path : Path;
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib && Error) {
    const char* why = dlerror();
    *Error = why ? why : "";
  }
  return lib;
}

void* LibrarySymbol(void* Library, const char* Name) { return Library ? dlsym(Library, Name) : nullptr; }

void CloseLibrary(void* Library) {
  if (Library) dlclose(Library);
}

// Present only in a build with a sanitizer runtime.
extern "C" void __sanitizer_set_death_callback(void (*Callback)()) __attribute__((weak));

namespace {

// SIGABRT too: a failed assertion or std::terminate in a module is one more
// fault of that module, not the end of the server.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

// The innermost guard of this thread; the handler jumps back to it.
thread_local sigjmp_buf* tGuard = nullptr;

struct sigaction gOldHandlers[std::size(kSignals)];

// A sanitizer that found an error ends the process through abort(): that abort
// is its report, not a module's fault, so no guard may catch it.
volatile sig_atomic_t gSanitizerDying = 0;

void OnFault(int sig, siginfo_t* info, void*) {
  if (tGuard && !gSanitizerDying) siglongjmp(*tGuard, sig);
  // No guard on this thread: hand the signal back to whoever had it before (the
  // default action, or a sanitizer's report). A fault repeats when the faulting
  // instruction runs again; a sent signal is sent again.
  for (size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == sig) sigaction(sig, &gOldHandlers[i], nullptr);
  if (info->si_code <= 0) raise(sig);
}

// The handlers are set once for the process and stay: a guarded call on the
// request path then costs no system call. They only act inside a guard.
void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &gOldHandlers[i]);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback([] { gSanitizerDying = 1; });
  });
}

// Each thread that guards gets its own alternate stack (so a stack overflow in
// a module can still be caught), taken down when the thread ends.
struct TAltStack {
  std::unique_ptr<char[]> Memory{new char[kAltStackSize]};
  TAltStack() {
    stack_t ss{};
    ss.ss_sp = Memory.get();
    ss.ss_size = kAltStackSize;
    sigaltstack(&ss, nullptr);
  }
  ~TAltStack() {
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
  }
};

// The call and its catch, kept apart from the frame that holds the jump buffer.
void CatchExceptions(const std::function<void()>& Call, TGuardResult& Result) {
  try {
    Call();
  } catch (...) {
    Result.Kind = TGuardResult::Exception;
    Result.Error = std::current_exception();
  }
}

}  // namespace

TGuardResult GuardedCall(const std::function<void()>& Call) {
  InstallHandlers();
  thread_local TAltStack altStack;
  TGuardResult result;
  sigjmp_buf env;
  sigjmp_buf* const outer = tGuard;
  // 0: the mask is not saved (a system call per call); after a fault only the
  // caught signal is blocked, and it is unblocked below.
  int sig = sigsetjmp(env, 0);
  if (sig == 0) {
    tGuard = &env;
    CatchExceptions(Call, result);
  } else {
    sigset_t caught;
    sigemptyset(&caught);
    sigaddset(&caught, sig);
    pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
    result.Kind = TGuardResult::Fault;
    result.Signal = sig;
  }
  tGuard = outer;
  return result;
}

std::string TGuardResult::What() const {
  switch (Kind) {
    case Ok:
      return "";
    case Fault:
      return std::string("processor fault: ") + strsignal(Signal);
    case Exception:
      break;
  }
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown exception";
}

void RethrowFailure(const TGuardResult& Result) {
  if (Result.Kind == TGuardResult::Exception) std::rethrow_exception(Result.Error);
  if (Result.Kind == TGuardResult::Fault) throw std::runtime_error(Result.What());
}
