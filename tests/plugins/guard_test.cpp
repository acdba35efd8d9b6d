// Guarded calls: every kind of processor fault and exception comes back to the
// guard, and outside a guarded call a fault goes to its earlier handling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/ctrlLibrary.h"
#include "tests/registry/regtest.h"

namespace {

// Volatile makes the program read these values at run time. Otherwise the compiler could see the
// null pointer or the zero divisor and drop or change the faulting operation.
int* volatile gNull = nullptr;
volatile int gZero = 0, gOne = 1;

// The sanitizers would report the error themselves before the processor raised its signal, so they
// are switched off for the faulting functions.
__attribute__((no_sanitize("address", "undefined"))) void NullWrite() { *gNull = 1; }
__attribute__((no_sanitize("address", "undefined"))) void DivideByZero() { gZero = gOne / gZero; }
void Trap() { __builtin_trap(); }

#pragma GCC diagnostic ignored "-Winfinite-recursion"
// The addition after the call and the volatile frame keep this from becoming a loop, so each level
// really takes over 512 bytes of stack until none is left.
__attribute__((no_sanitize("address", "undefined"), noinline)) int Recurse(int n) {
  volatile char frame[512];
  frame[0] = char(n);
  return Recurse(n + 1) + frame[0];
}

// A page mapped from an empty file: reading it is a bus error.
volatile char* gPastEnd = nullptr;
__attribute__((no_sanitize("address", "undefined"))) void BusError() { (void)*gPastEnd; }

struct TFaultCase {
  const char* Name;
  void (*Run)();
  int Signal;
};

TEST(GuardedCall, ProcessorFaultsReturnToTheGuard) {
  // The overflow case also shows that the handler does not need the faulting thread's stack, which
  // is used up by then.
  const TFaultCase cases[] = {
      {"null pointer", NullWrite, SIGSEGV},
      {"division by zero", DivideByZero, SIGFPE},
      {"trap", Trap, SIGILL},
      {"bus error", BusError, SIGBUS},
      {"stack overflow", [] { Recurse(0); }, SIGSEGV},
      {"abort", [] { std::abort(); }, SIGABRT},
      {"terminate", [] { std::terminate(); }, SIGABRT},
  };
  TTempDir dir;
  // The file has length 0, so mapping a page of it succeeds but touching the page lies past the
  // end and raises SIGBUS. The mapping stays valid after the descriptor is closed.
  int fd = open((dir / "empty").c_str(), O_RDWR | O_CREAT, 0600);
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(page, MAP_FAILED);
  gPastEnd = static_cast<volatile char*>(page);

  for (const TFaultCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGuardResult r = GuardedCall(c.Run);
    EXPECT_EQ(r.Kind, TGuardResult::Fault);
    EXPECT_EQ(r.Signal, c.Signal);
    EXPECT_THROW(RethrowFailure(r), std::runtime_error);
  }
  // The caught signals are not left blocked.
  sigset_t mask;
  // With a null set the call just reads the current mask. A signal left blocked after a caught
  // fault would make the next such fault kill the process.
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGSEGV));
  EXPECT_FALSE(sigismember(&mask, SIGABRT));
  EXPECT_TRUE(GuardedCall([] {}));
  munmap(page, 4096);
}

TEST(GuardedCall, ExceptionsAreCaughtAndKept) {
  TGuardResult r = GuardedCall([] { throw std::logic_error("bad module"); });
  EXPECT_EQ(r.Kind, TGuardResult::Exception);
  EXPECT_EQ(r.What(), "bad module");
  // The original exception object is thrown again with its own type, while a fault has none and
  // becomes a runtime_error.
  EXPECT_THROW(RethrowFailure(r), std::logic_error);
  EXPECT_EQ(GuardedCall([] { throw 42; }).What(), "unknown exception");
}

TEST(GuardedCall, InnerGuardKeepsTheOuterOne) {
  TGuardResult inner;
  TGuardResult outer = GuardedCall([&] {
    inner = GuardedCall(NullWrite);
    NullWrite();  // the outer guard still holds after the inner one returned
  });
  EXPECT_EQ(inner.Kind, TGuardResult::Fault);
  EXPECT_EQ(outer.Kind, TGuardResult::Fault);
}

// The handlers stay while any thread is inside a guard.
TEST(GuardedCall, GuardsOfTwoThreadsOverlap) {
  TGuardResult second;
  // The two promises fix the order: the second thread enters its guard before the first guard
  // ends, and faults after that one has been left.
  std::promise<void> inside, firstLeft;
  std::thread other;
  GuardedCall([&] {
    other = std::thread([&] {
      second = GuardedCall([&] {
        inside.set_value();
        firstLeft.get_future().wait();
        NullWrite();
      });
    });
    inside.get_future().wait();
  });
  firstLeft.set_value();
  other.join();
  EXPECT_EQ(second.Kind, TGuardResult::Fault);
}

TEST(GuardedCallDeathTest, OutsideAGuardAFaultStillKills) {
  // The guarded fault comes first to show that leaving the guard brings back the earlier handling;
  // EXPECT_DEATH then runs the bare fault in a child process.
  GuardedCall(NullWrite);
  EXPECT_DEATH(NullWrite(), "");
  GuardedCall([] { std::abort(); });
  EXPECT_DEATH(std::abort(), "");
}

// dlopen looks up a name without a slash in the library search path, not in the current folder, so
// OpenLibrary has to treat such a name as a file.
TEST(Library, BareNameIsAFileInTheCurrentFolder) {
  TTempDir dir;
  std::filesystem::copy_file(std::string(OSTREL_TEST_MODULES) + "/probe.kvd", dir / "bare.kvd");
  std::string oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  void* lib = OpenLibrary("bare.kvd");
  std::string error;
  EXPECT_EQ(OpenLibrary("missing.kvd", &error), nullptr);
  // The old folder is restored before the first ASSERT, which could otherwise leave the test with
  // the process still in the temporary folder.
  std::filesystem::current_path(oldCwd);
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(LibrarySymbol(lib, "ProccessMessage"), nullptr);
  EXPECT_EQ(LibrarySymbol(lib, "Settings"), nullptr);
  EXPECT_FALSE(error.empty());
  CloseLibrary(lib);
}

}  // namespace
