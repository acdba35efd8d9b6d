#include "platform/ctrlLibrary.h"

#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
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

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kAltStackSize = 64 * 1024;

// The innermost guard of this thread; the handler jumps back to it.
thread_local sigjmp_buf* tGuard = nullptr;

void OnFault(int sig) {
  if (tGuard) siglongjmp(*tGuard, sig);
  // No guard (a fault in another thread): die the default way.
  signal(sig, SIG_DFL);
  raise(sig);
}

// The handlers are the process's, set while any thread is inside a guard; the
// alternate stack is each thread's own.
std::mutex gHandlersLock;
int gHandlersUsers = 0;
struct sigaction gOldHandlers[std::size(kSignals)];

// Installs the handlers and the alternate stack for the life of one outermost
// guarded call of a thread and puts back what was there before.
class TFaultHandlers {
 public:
  TFaultHandlers() {
    // One stack per thread, freed with the thread; it is never left installed.
    thread_local std::unique_ptr<char[]> stack(new char[kAltStackSize]);
    stack_t ss{};
    ss.ss_sp = stack.get();
    ss.ss_size = kAltStackSize;
    FHaveStack = sigaltstack(&ss, &FOldStack) == 0;

    std::lock_guard<std::mutex> lock(gHandlersLock);
    if (gHandlersUsers++ > 0) return;
    struct sigaction sa{};
    sa.sa_handler = OnFault;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &gOldHandlers[i]);
  }
  ~TFaultHandlers() {
    {
      std::lock_guard<std::mutex> lock(gHandlersLock);
      if (--gHandlersUsers == 0)
        for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gOldHandlers[i], nullptr);
    }
    if (FHaveStack) sigaltstack(&FOldStack, nullptr);
  }

 private:
  stack_t FOldStack{};
  bool FHaveStack = false;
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
  TGuardResult result;
  sigjmp_buf env;
  sigjmp_buf* const outer = tGuard;
  // Handlers are set once for the outermost guard; inner guards only move the
  // jump target.
  std::optional<TFaultHandlers> handlers;
  if (!outer) handlers.emplace();
  int sig = sigsetjmp(env, 1);  // 1: the jump also restores the signal mask
  if (sig == 0) {
    tGuard = &env;
    CatchExceptions(Call, result);
  } else {
    result.Kind = TGuardResult::Fault;
    result.Signal = sig;
  }
  tGuard = outer;
  return result;
}

std::string TGuardResult::What() const {
  switch (Kind) {
    case Ok: return "";
    case Fault: return std::string("processor fault: ") + strsignal(Signal);
    case Exception: break;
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
