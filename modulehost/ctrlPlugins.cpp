#include "modulehost/ctrlPlugins.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <utility>

#include "interfaces/ctrlReporting.h"
#include "interfaces/ctrlUserInterface.h"
#include "moduleapi/ctrlRequestPath.h"
#include "modulehost/ctrlModuleFiles.h"
#include "platform/ctrlLibrary.h"
#include "platform/ctrlProcess.h"
#include "platform/ctrlRegistry.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

namespace {

const char* const kNotAModule = "Plik \"%s\" nie jest poprawnym modułem programu Ostrel.     ";
const char* const kIncompatible =
    "Ta wersja modułu \"%s\" nie jest kompatybilna z      \r\naktualną wersją programu.    ";
const char* const kLoadFailed = "Błąd podczas ładowania modułu %s.\r\nSpróbuj przeinstalować moduł.";
const char* const kCopyFailed =
    "Wystąpił błąd podczas instalacji modułu. Moduł \"%s\" nie został poprawnie zainstalowany.";
const char* const kWrongVersion = "\r\n\r\n(Nieprawidłowa wersja modułu.)";

const char* const kStartFault = " wykonał niedozwoloną operację i nie został uruchomiony.";
const char* const kRunFault = " wykonał niedozwoloną operację w czasie pracy i zostanie zablokowany.";
const char* const kStopFault = " wykonał niedozwoloną operację w czasie zamykania.";
const char* const kStartedClosed = " nie może sprawdzać żądań i odrzuca je wszystkie: ";

bool FileExists(const std::string& Path) {
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Admits(int32_t Mask, int32_t Code) { return Mask == pmAll || (Code & Mask) == Code; }

constexpr int kMaxWorkers = 64;

// A whole number in [1, kMaxWorkers], or 0.
int WorkersOf(const std::optional<std::string>& Text) {
  int v = 0;
  if (!Text) return 0;
  const char* end = Text->data() + Text->size();
  auto [p, ec] = std::from_chars(Text->data(), end, v);
  return ec == std::errc() && p == end && v >= 1 && v <= kMaxWorkers ? v : 0;
}

// The weight of a byte in the list order, which compares texts the way the
// system's text comparison does: marks before digits before letters, letter case
// ignored; so "[1] A" comes before "[10] B", and "[10] B" before "[2] C".
int SortWeight(uint8_t c) {
  c = uint8_t(LowerChar(char(c)));
  if (c >= 'a' && c <= 'z') return 0x200 + c;
  if (c >= '0' && c <= '9') return 0x100 + c;
  return c < 0x80 ? c : 0x300 + c;
}

bool ListOrder(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return SortWeight(uint8_t(x)) < SortWeight(uint8_t(y));
  });
}

template <size_t N, size_t M>
void CopyShort(TShortString<N>& To, const TShortString<M>& From) {
  SetShort(To, GetShort(From));
}

}  // namespace

TPluginMng::TPluginMng(TRegistryStore& Store, TUserInterface& UI, TEventReporter* Reporter)
    : FStore(Store), FUI(UI), FReporter(Reporter) {}

TPluginMng::~TPluginMng() = default;

// ---- The list ----

void TPluginMng::LoadList() {
  std::vector<std::string> names;
  FStore.OpenKey(PLUGINS_KEY, true);
  FStore.GetValueNames(PLUGINS_KEY, names);
  std::stable_sort(names.begin(), names.end(), ListOrder);

  std::vector<TItem> items;
  for (const std::string& name : names) {
    TItem item{};
    if (FStore.ReadBinary(PLUGINS_KEY, name, &item.Entry, sizeof item.Entry) != TRegStatus::Ok) continue;
    TPluginEntry& e = item.Entry;
    e.Handle = e.GetModuleInfoEntry = e.ProccessMessageEntry = e.ShowConfigEntry = e.ShowInfoEntry = 0;
    if (FileExists(GetShort(e.ModulePath))) items.push_back(std::move(item));
  }
  for (TItem& item : FItems)
    if (item.Run.Library) FRetired.push_back(std::move(item.Run.Library));
  FItems = std::move(items);
  if (OnListLoaded) OnListLoaded();
}

const TPluginEntry* TPluginMng::Entry(int Index) const {
  return Index >= 0 && Index < Count() ? &FItems[size_t(Index)].Entry : nullptr;
}

std::string TPluginMng::EntryKey(const TPluginEntry& Entry) {
  return "[" + std::to_string(int32_t(Entry.Order)) + "] " + GetShort(Entry.Name);
}

bool TPluginMng::IsActive(int Index) const {
  return Entry(Index) && FItems[size_t(Index)].Run.Library && FItems[size_t(Index)].Run.ProccessMessage;
}

int TPluginMng::WorkerThreads(int Index) const {
  if (!Entry(Index) || !FItems[size_t(Index)].Run.Workers) return 0;
  return FItems[size_t(Index)].Run.Workers->Threads();
}

// ---- Installing ----

TPluginEntry TPluginMng::ReadModuleInfo(const std::string& File) {
  TPluginEntry e;
  std::memset(&e, 0, sizeof e);
  if (!FileExists(File)) return e;
  TModuleLibrary lib(File);
  SetShort(e.ModulePath, File);
  SetShort(e.ModuleFile, File.substr(File.rfind('/') + 1));
  if (!lib) {
    SetShort(e.Name, "Nieznany");
    return e;
  }
  if (TGetModuleInfo getInfo = lib.GetModuleInfo()) {
    TModuleInfo info;
    std::memset(&info, 0, sizeof info);
    RethrowFailure(GuardedCall([&] { getInfo(&info); }));
    CopyShort(e.Name, info.Name);
    e.Version = info.Version;
    e.InterfaceVersion = info.InterfaceVersion;
    CopyShort(e.Copyright, info.Copyright);
    CopyShort(e.Contact, info.Contact);
    CopyShort(e.Description, info.Description);
    e.MessageMask = info.MessageMask;
    e.Order = info.Order;
  }
  e.Valid = 1;
  return e;
}

TPluginEntry TPluginMng::Install(const std::string& File, bool ReloadList, bool* Stored) {
  if (Stored) *Stored = false;
  TPluginEntry e = ReadModuleInfo(File);
  if (!e.Valid) {
    FUI.MessageBox(FillPattern(kNotAModule, GetShort(e.ModuleFile)), "Ostrel", TMsgIcon::Error);
    return e;
  }
  if (e.InterfaceVersion != INTERFACE_VERSION) {
    FUI.MessageBox(FillPattern(kIncompatible, GetShort(e.Name)), "Ostrel", TMsgIcon::Error);
    return e;
  }
  std::string folder = File.substr(0, File.rfind('/') + 1);
  if (!CopyFolder.empty() && !IsWritableDir(folder.empty() ? "." : folder)) {
    const std::string target = CopyFolder + "/" + File.substr(folder.size());
    mkdir(CopyFolder.c_str(), 0700);
    if (!CopyModuleFiles(File, target)) {
      FUI.MessageBox(FillPattern(kCopyFailed, GetShort(e.ModuleFile)), "Ostrel", TMsgIcon::Error);
      return e;
    }
    SetShort(e.ModulePath, target);
  }
  bool ok = FStore.WriteBinary(PLUGINS_KEY, EntryKey(e), &e, sizeof e);
  if (Stored) *Stored = ok;
  if (ReloadList) LoadList();
  return e;
}

bool TPluginMng::Uninstall(int Index) {
  const TPluginEntry* e = Entry(Index);
  if (!e) return false;
  bool deleted = FStore.DeleteValue(PLUGINS_KEY, EntryKey(*e)) == TRegStatus::Ok;
  LoadList();
  return deleted;
}

// ---- The server run ----

void TPluginMng::StartModules(std::string_view ServerRoot) {
  ++FRun;
  for (TItem& item : FItems)
    if (!item.Run.Library) StartModule(item, ServerRoot);
}

// Read after message 1, so a module may write its defaults there first. Workers
// implies Blocking; Blocking alone gives one thread: a module is entered by two
// threads at once only when its settings say it may be.
void TPluginMng::ReadThreading(TItem& Item) {
  if (!FPostToLoop || !Item.Run.ProccessMessage) return;
  std::optional<std::string> text = LoadFileBytes(ChangeFileExt(GetShort(Item.Entry.ModulePath), ".cfg"));
  if (!text) return;
  std::vector<std::string> lines = SplitTextLines(*text);
  int threads = WorkersOf(ValueOfKey(lines, "Workers"));
  if (threads == 0 && ValueOfKey(lines, "Blocking") == "1") threads = 1;
  if (threads == 0) return;
  Item.Run.Workers = std::make_unique<TModuleWorkers>(threads);
  // The keys as the program modules read them: the extensions as one text, the
  // folder from its last line.
  if (threads < 2) return;
  if (auto extensions = ValueOfKey(lines, "Extensions")) Item.Run.BlockingExtensions = *extensions;
  for (const std::string& line : lines)
    if (StartsWithText(line, "CGI Path=")) Item.Run.BlockingFolder = line.substr(line.find('=') + 1);
}

bool TPluginMng::MayBlock(const TItem& Item, int32_t Code, const void* Data) {
  const TRuntime& run = Item.Run;
  if (!run.Workers) return false;
  if (Code != pmRequest || (!run.BlockingExtensions && !run.BlockingFolder)) return true;
  const auto& request = *static_cast<const TRequestInfo*>(Data);
  std::string_view ext = TextOf(request.DocumentExt);
  if (run.BlockingExtensions && PosText(ext, *run.BlockingExtensions) > 0) return true;
  return run.BlockingFolder && !run.BlockingFolder->empty() &&
         StartsWithText(NormalizeRequestPath(TextOf(request.Path)), *run.BlockingFolder);
}

void TPluginMng::StartModule(TItem& Item, std::string_view ServerRoot) {
  const TPluginEntry& e = Item.Entry;
  TRuntime& run = Item.Run;
  std::string path = GetShort(e.ModulePath);
  run.Library = TModuleLibrary(path);
  if (!run.Library) {
    LoadFailed(e, "");
    return;
  }
  // ShowConfig and ShowInfo are not needed for the run: the panel calls them
  // on a load of their own.
  TGetModuleInfo getInfo = run.Library.GetModuleInfo();
  run.ProccessMessage = run.Library.ProccessMessage();

  // A module without GetModuleInfo cannot be checked: it fails like one that faults.
  bool ok = getInfo != nullptr;
  TModuleInfo info;
  std::memset(&info, 0, sizeof info);
  if (ok) ok = bool(GuardedCall([&] { getInfo(&info); }));
  if (ok && info.InterfaceVersion != INTERFACE_VERSION) {
    LoadFailed(e, kWrongVersion);
    ok = false;
  }
  // The mask stored at installation counts, not the one reported now.
  if (ok && run.ProccessMessage && Admits(e.MessageMask, pmStart)) {
    TStartInfo start{};
    SetText(start.ServerRoot, ServerRoot);
    ok = bool(GuardedCall([&] { run.ProccessMessage(pmStart, path.data(), &start); }));
    // A module that cannot judge requests stays in the chain and refuses
    // them, so what it guards never opens: the failure is worth a level-3 event.
    if (ok && !TextOf(start.Failure).empty())
      Log(e, (kStartedClosed + std::string(TextOf(start.Failure))).c_str());
    ClearText(start.ServerRoot);
    ClearText(start.Failure);
  }
  if (ok) return ReadThreading(Item);

  Log(e, kStartFault);
  run.ProccessMessage = nullptr;  // the library stays loaded until StopModules
}

bool TPluginMng::CallGuarded(TItem& Item, int32_t Code, void* Data, void* Extra, int32_t& Result) {
  TProccessMessage proc = Item.Run.ProccessMessage;
  TGuardResult r;
  if (MayBlock(Item, Code, Data)) {
    // Called on the module's own threads even here, so no two threads meet in
    // it; this caller waits.
    std::promise<TGuardResult> done;
    Item.Run.Workers->Submit([&] { done.set_value(GuardedCall([&] { Result = proc(Code, Data, Extra); })); });
    r = done.get_future().get();
  } else {
    r = GuardedCall([&] { Result = proc(Code, Data, Extra); });
  }
  if (r) return true;
  Log(Item.Entry, kRunFault);
  Item.Run.ProccessMessage = nullptr;
  return false;
}

int32_t TPluginMng::Dispatch(int32_t Code, void* Data, void* Extra) {
  int32_t result = 0;
  for (TItem& item : FItems) {
    if (!item.Run.ProccessMessage || !Admits(item.Entry.MessageMask, Code)) continue;
    // The first module that acts on a request is the last one asked.
    if (Code == pmRequest && static_cast<TRequestInfo*>(Data)->Action != raNone) break;
    CallGuarded(item, Code, Data, Extra, result);
  }
  return result;
}

bool TPluginMng::WantedByWorkers(int32_t Code, const void* Data) const {
  for (const TItem& item : FItems)
    if (item.Run.ProccessMessage && Admits(item.Entry.MessageMask, Code) && MayBlock(item, Code, Data))
      return true;
  return false;
}

void TPluginMng::DispatchAsync(int32_t Code, void* Data, void* Extra, std::function<void()> Done) {
  // Nothing can block, and nothing of this connection is still on its way:
  // the message goes down the list now, as it always did.
  if (!WantedByWorkers(Code, Data) && !FConnections.contains(Extra)) {
    Dispatch(Code, Data, Extra);
    return Done();
  }
  TConnection& c = FConnections[Extra];
  c.Messages.push_back(TPending{Code, Data, std::move(Done)});
  if (c.Messages.size() == 1) Advance(Extra);
}

void TPluginMng::Advance(void* Extra) {
  for (;;) {
    auto it = FConnections.find(Extra);
    if (it == FConnections.end()) return;
    TConnection& c = it->second;
    if (c.Messages.empty()) {
      std::vector<std::function<void()>> then = std::move(c.WhenIdle);
      FConnections.erase(it);
      for (auto& fn : then) fn();
      return;
    }
    TPending& p = c.Messages.front();
    for (; p.Next < FItems.size(); ++p.Next) {
      TItem& item = FItems[p.Next];
      TProccessMessage proc = item.Run.ProccessMessage;
      if (!proc || !Admits(item.Entry.MessageMask, p.Code)) continue;
      if (p.Code == pmRequest && static_cast<TRequestInfo*>(p.Data)->Action != raNone) break;
      if (!MayBlock(item, p.Code, p.Data)) {
        int32_t ignored;
        CallGuarded(item, p.Code, p.Data, Extra, ignored);
        continue;
      }
      // The rest of the list waits for this module's answer, which comes back
      // to the loop: the event log, the blocked state and the next module are
      // the loop's.
      size_t index = p.Next++;
      c.Waiting = true;
      item.Run.Workers->Submit([this, proc, code = p.Code, data = p.Data, Extra, index, run = FRun] {
        TGuardResult r = GuardedCall([&] { proc(code, data, Extra); });
        FPostToLoop([this, Extra, index, r, run] { Returned(Extra, index, r, run); });
      });
      return;
    }
    // Taken off first: Done may give this connection its next message.
    std::function<void()> done = std::move(p.Done);
    c.Messages.pop_front();
    bool more = !c.Messages.empty();
    done();
    if (more) continue;
    // Done may have queued a message, which then went on its way.
    auto again = FConnections.find(Extra);
    if (again == FConnections.end() || again->second.Waiting || !again->second.Messages.empty()) return;
  }
}

void TPluginMng::Returned(void* Extra, size_t Index, const TGuardResult& Result, uint64_t Run) {
  // The stop finished this connection's messages already.
  if (Run != FRun || !FConnections.contains(Extra)) return;
  FConnections[Extra].Waiting = false;
  if (!Result && Index < FItems.size() && FItems[Index].Run.ProccessMessage) {
    Log(FItems[Index].Entry, kRunFault);
    FItems[Index].Run.ProccessMessage = nullptr;
  }
  Advance(Extra);
}

void TPluginMng::WhenIdle(void* Extra, std::function<void()> Then) {
  auto it = FConnections.find(Extra);
  if (it == FConnections.end()) return Then();
  it->second.WhenIdle.push_back(std::move(Then));
}

void TPluginMng::EndRunningCalls() {
  bool any = false;
  for (TItem& item : FItems) any = any || item.Run.Workers;
  if (!any) return;
  using TClock = std::chrono::steady_clock;
  const TClock::time_point until = TClock::now() + std::chrono::milliseconds(STOP_WAIT_MS);
  bool idle = true;
  for (TItem& item : FItems) {
    if (!item.Run.Workers) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now());
    idle = item.Run.Workers->WaitIdle(std::max(left, std::chrono::milliseconds(0))) && idle;
  }
  // A call still running past the bound waits for its program: ended, the
  // program closes its output and the call returns. The threads are joined.
  if (!idle) EndChildProgramGroups();
  for (TItem& item : FItems) item.Run.Workers.reset();
  // Whatever was on its way ends without the modules; each Done still runs,
  // on the loop, so the connections can go.
  ++FRun;
  std::map<void*, TConnection> pending = std::move(FConnections);
  FConnections.clear();
  for (auto& [extra, c] : pending) {
    for (TPending& p : c.Messages) FPostToLoop(std::move(p.Done));
    for (auto& fn : c.WhenIdle) FPostToLoop(std::move(fn));
  }
}

bool TPluginMng::Wanted(int32_t Code) const {
  for (const TItem& item : FItems)
    if (item.Run.ProccessMessage && Admits(item.Entry.MessageMask, Code)) return true;
  return false;
}

void TPluginMng::StopModules() {
  EndRunningCalls();
  for (TItem& item : FItems) {
    TRuntime& run = item.Run;
    if (!run.Library) continue;
    if (run.ProccessMessage && Admits(item.Entry.MessageMask, pmStop) &&
        !GuardedCall([&] { run.ProccessMessage(pmStop, nullptr, nullptr); }))
      Log(item.Entry, kStopFault);
    // Unloaded and cleared, so a message that comes after the stop reaches no
    // module.
    run = TRuntime{};
  }
}

// ---- Dialogs ----

bool TPluginMng::ShowOnce(int Index,
                          const std::function<void(const TModuleLibrary&, const std::string&)>& Call) {
  const TPluginEntry* e = Entry(Index);
  if (!e) return false;
  std::string path = GetShort(e->ModulePath);
  TModuleLibrary lib(path);
  if (!lib) {
    LoadFailed(*e, "");
    return false;
  }
  RethrowFailure(GuardedCall([&] { Call(lib, path); }));
  return true;
}

bool TPluginMng::ShowModuleConfig(int Index) {
  return ShowOnce(Index, [this](const TModuleLibrary& lib, const std::string& path) {
    if (TShowConfig show = lib.ShowConfig()) show(path.c_str(), FParentWindow);
  });
}

bool TPluginMng::ShowModuleInfo(int Index) {
  return ShowOnce(Index, [](const TModuleLibrary& lib, const std::string& path) {
    if (TShowInfo show = lib.ShowInfo()) show(path.c_str());
  });
}

// ---- Reports ----

void TPluginMng::LoadFailed(const TPluginEntry& Entry, const char* Suffix) {
  FUI.MessageBox(FillPattern(kLoadFailed, GetShort(Entry.Name)) + Suffix, "Ostrel - Błąd", TMsgIcon::Error);
}

void TPluginMng::Log(const TPluginEntry& Entry, const char* What) {
  if (FReporter) FReporter->LogEvent(3, "", "Moduł " + GetShort(Entry.Name) + What);
}
