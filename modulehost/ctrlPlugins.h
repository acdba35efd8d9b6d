// The module manager: the list of installed modules, kept in the registry, and
// the only code that calls into a module. Every call made while the server runs
// is guarded; a module that throws or faults is blocked until the next start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/ctrlDispatch.h"
#include "interfaces/ctrlPacked.h"
#include "interfaces/ctrlShortString.h"
#include "moduleapi/PluginsDef.h"
#include "modulehost/ctrlModuleLibrary.h"
#include "modulehost/ctrlModuleWorkers.h"
#include "platform/ctrlLibrary.h"

class TEventReporter;
class TRegistryStore;
class TUserInterface;

#pragma pack(push, 1)

// One installed module; also its registry value, byte for byte. The five
// run-time fields are 32-bit holes of the stored form: always 0 here, the
// loaded library lives beside the record.
struct TPluginEntry {
  TShortString<255> ModulePath;
  TShortString<20> ModuleFile;
  TShortString<20> Name;
  TInt32 Version;
  TInt32 InterfaceVersion;
  TShortString<50> Copyright;
  TShortString<50> Contact;
  TShortString<100> Description;
  TInt32 MessageMask;
  TInt32 Order;
  TUInt32 Handle;
  TUInt32 GetModuleInfoEntry;
  TUInt32 ProccessMessageEntry;
  TUInt32 ShowConfigEntry;
  TUInt32 ShowInfoEntry;
  uint8_t Valid;
};

#pragma pack(pop)

OSTREL_CHECK_SIZE(TPluginEntry, 538);
OSTREL_CHECK_FIELD(TPluginEntry, ModulePath, 0);
OSTREL_CHECK_FIELD(TPluginEntry, ModuleFile, 256);
OSTREL_CHECK_FIELD(TPluginEntry, Name, 277);
OSTREL_CHECK_FIELD(TPluginEntry, Version, 298);
OSTREL_CHECK_FIELD(TPluginEntry, InterfaceVersion, 302);
OSTREL_CHECK_FIELD(TPluginEntry, Copyright, 306);
OSTREL_CHECK_FIELD(TPluginEntry, Contact, 357);
OSTREL_CHECK_FIELD(TPluginEntry, Description, 408);
OSTREL_CHECK_FIELD(TPluginEntry, MessageMask, 509);
OSTREL_CHECK_FIELD(TPluginEntry, Order, 513);
OSTREL_CHECK_FIELD(TPluginEntry, Handle, 517);
OSTREL_CHECK_FIELD(TPluginEntry, GetModuleInfoEntry, 521);
OSTREL_CHECK_FIELD(TPluginEntry, ProccessMessageEntry, 525);
OSTREL_CHECK_FIELD(TPluginEntry, ShowConfigEntry, 529);
OSTREL_CHECK_FIELD(TPluginEntry, ShowInfoEntry, 533);
OSTREL_CHECK_FIELD(TPluginEntry, Valid, 537);

class TPluginMng : public TModuleDispatcher {
 public:
  TPluginMng(TRegistryStore& Store, TUserInterface& UI, TEventReporter* Reporter);
  ~TPluginMng() override;
  TPluginMng(const TPluginMng&) = delete;
  TPluginMng& operator=(const TPluginMng&) = delete;

  // How a worker thread hands work to the loop's thread (the reactor's
  // PostFromAnyThread). Without it every module is called on the caller's
  // thread, one call at a time.
  using TPostToLoop = std::function<void(std::function<void()>)>;
  void SetLoop(TPostToLoop Post) { FPostToLoop = std::move(Post); }

  // Called after LoadList with the new list, so the panel can show the names.
  std::function<void()> OnListLoaded;
  // Where Install copies a module that lies in a folder the user cannot write to
  // (the bundled modules of an installed program), with its dialog and help,
  // so that the settings file beside it is the user's own. Empty: every module
  // is installed where it lies.
  std::string CopyFolder;
  // The main window handed to ShowConfig (null in headless mode).
  void SetParentWindow(void* Window) { FParentWindow = Window; }

  // Reads the list from the registry: sorted by value name without regard to
  // case; entries whose file is gone are left out (and left in the registry).
  // Call it while the modules are stopped.
  void LoadList();
  int Count() const { return int(FItems.size()); }
  const TPluginEntry* Entry(int Index) const;
  static std::string EntryKey(const TPluginEntry& Entry);

  // Checks one file: loads it briefly and asks for its module information.
  // A failure inside the module reaches the caller as an exception.
  TPluginEntry ReadModuleInfo(const std::string& File);
  // Checks and stores one module (the same rank and name replace an entry).
  // Stored tells whether it reached the registry.
  TPluginEntry Install(const std::string& File, bool ReloadList, bool* Stored = nullptr);
  bool Uninstall(int Index);

  // ServerRoot reaches every module at pmStart (TStartInfo), for the modules
  // that judge a request by the place on disk it maps to.
  void StartModules(std::string_view ServerRoot = {});
  void StopModules();
  int32_t Dispatch(int32_t Code, void* Data, void* Extra) override;
  void DispatchAsync(int32_t Code, void* Data, void* Extra, std::function<void()> Done) override;
  void WhenIdle(void* Extra, std::function<void()> Then) override;
  // Whether Dispatch would ask any module about Code.
  bool Wanted(int32_t Code) const;

  // Each on a load of the module for this call only; the entry is not touched.
  // A failure inside the module reaches the caller as an exception.
  bool ShowModuleConfig(int Index);
  bool ShowModuleInfo(int Index);

  // Loaded, and still receiving messages (not blocked).
  bool IsActive(int Index) const;
  // The threads a running module's calls get; 0 when it is called on the loop.
  int WorkerThreads(int Index) const;

  // How long the stop waits for running calls before it ends their programs.
  static constexpr int STOP_WAIT_MS = 1000;

 private:
  struct TRuntime {
    TModuleLibrary Library;
    // Null when the module gets no messages: it has none, or it is blocked.
    TProccessMessage ProccessMessage = nullptr;
    // Set for a module whose calls may block: they run on these threads.
    std::unique_ptr<TModuleWorkers> Workers;
    // Set when the settings name the requests the calls may block on (and the
    // module may be entered by two threads at once): the document extensions
    // it runs ("Extensions=") and the URL folder of its programs ("CGI Path=").
    // Any other request is handed to it on the loop's thread, where it only
    // looks and passes.
    std::optional<std::string> BlockingExtensions, BlockingFolder;
  };
  // One message on its way down the list, for one connection.
  struct TPending {
    int32_t Code;
    void* Data;
    std::function<void()> Done;
    size_t Next = 0;  // the entry to ask next
  };
  // A connection's messages: one is delivered at a time, in order.
  struct TConnection {
    std::deque<TPending> Messages;
    bool Waiting = false;  // a module's thread has the front message
    std::vector<std::function<void()>> WhenIdle;
  };
  struct TItem {
    TPluginEntry Entry;
    TRuntime Run;
  };

  void StartModule(TItem& Item, std::string_view ServerRoot);
  // A module's settings file may ask for threads: "Blocking=1", "Workers=N".
  void ReadThreading(TItem& Item);
  // Delivers Extra's front message from where it stopped, until a module's
  // thread takes it or the list ends.
  void Advance(void* Extra);
  void Returned(void* Extra, size_t Index, const TGuardResult& Result, uint64_t Run);
  // Calls one module; false when it failed and has been blocked.
  bool CallGuarded(TItem& Item, int32_t Code, void* Data, void* Extra, int32_t& Result);
  // Whether this message to this module runs on the module's threads.
  static bool MayBlock(const TItem& Item, int32_t Code, const void* Data);
  bool WantedByWorkers(int32_t Code, const void* Data) const;
  // The stop: running calls end (their programs ended past a bound), every
  // message still on its way is finished without modules.
  void EndRunningCalls();
  bool ShowOnce(int Index,
                const std::function<void(const TModuleLibrary& Library, const std::string& Path)>& Call);
  void LoadFailed(const TPluginEntry& Entry, const char* Suffix);
  void Log(const TPluginEntry& Entry, const char* What);

  TRegistryStore& FStore;
  TUserInterface& FUI;
  TEventReporter* FReporter;
  void* FParentWindow = nullptr;
  std::vector<TItem> FItems;
  TPostToLoop FPostToLoop;
  std::map<void*, TConnection> FConnections;
  // Counts the server runs: an answer from a thread of an earlier run is stale.
  uint64_t FRun = 0;
  // Libraries of modules still running when the list was reloaded: their code
  // stays loaded, as they never heard pmStop.
  std::vector<TModuleLibrary> FRetired;
};
