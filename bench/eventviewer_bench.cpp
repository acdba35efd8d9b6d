// The event viewer over a big log written by the store: opening it (reading,
// deciphering, the first paint), a text filter over every row, the memory the
// viewer holds against the file's size, and exporting every row to HTML with
// the messages handled every ten rows as the program does. Run by
// bench/eventviewer.sh under the offscreen platform.
//   eventviewer_bench [folder [events]]
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "eventlog/Events.h"
#include "interfaces/ctrlUserInterface.h"
#include "panel/ctrlEventList.h"
#include "platform/ctrlReactor.h"
#include "ui/Events.h"

namespace {

double Seconds(clockid_t Clock = CLOCK_MONOTONIC) {
  timespec t;
  clock_gettime(Clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall time, and the processor time (user and kernel), which stays steady while
// other work shares the machine.
struct TStopwatch {
  double Wall = Seconds(), Cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  std::string Text() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f s wall, %.3f s processor", Seconds() - Wall,
                  Seconds(CLOCK_PROCESS_CPUTIME_ID) - Cpu);
    return buf;
  }
};

// A line of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKiB(const char* Key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(Key, 0) == 0) return std::atol(line.c_str() + std::strlen(Key) + 1);
  return -1;
}

class TQuietUI : public TUserInterface {
 public:
  TMsgResult MessageBox(const std::string& Text, const std::string&, TMsgIcon, TMsgButtons) override {
    std::fprintf(stderr, "message: %s\n", Text.c_str());
    return TMsgResult::No;
  }
};

class TQtFrontEnd : public TFrontEnd {
 public:
  void ProcessMessages() override { QApplication::processEvents(); }
  void Quit() override {}
  void Terminate() override {}
};

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  int events = argc > 2 ? std::atoi(argv[2]) : 1000000;
  QApplication app(argc, argv);

  TEventLog log(folder, DEFAULT_EVENT_LOG_PASSPHRASE);
  // A log of the same size left by an earlier run is used again.
  if (log.EventLogCount() != events) log.ClearEventLog();
  TDateTime now = EncodeDateTime(2024, 1, 1, 0, 0, 0);
  log.Clock = [&now] { return now; };
  double t = Seconds();
  for (int i = int(log.EventLogCount()); i < events; ++i) {
    now += 1.0 / 86400.0;
    std::string client = "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    // One request in ten is a POST: the text filter "get" keeps nine in ten.
    std::string text = (i % 10 == 3 ? "POST /form/" : "GET /strona/") + std::to_string(i) + ".htm HTTP/1.1";
    log.LogEvent(uint8_t(i % 4), client, text);
  }
  const double fileMiB = double(log.EventLogSize()) / 1048576.0;
  std::printf("%d events written by the store in %.2f s: events.log is %.1f MiB\n", events, Seconds() - t,
              fileMiB);

  TQuietUI ui;
  TReactor reactor;
  TQtFrontEnd frontEnd;
  TEventList list(log, ui, frontEnd, reactor);
  // The store's reading step alone, for comparison.
  {
    std::vector<TEventRecord> records;
    TStopwatch w;
    log.ReadEventLog(log.LogPath(), records);
    std::printf("reading and deciphering alone: %s\n", w.Text().c_str());
  }
  TfrmEvents form(list, ui);
  QApplication::processEvents();
  const long before = StatusKiB("VmRSS:");

  TStopwatch open;
  list.ShowEventLog();
  QApplication::processEvents();
  form.repaint();
  const std::string openText = open.Text();
  const long after = StatusKiB("VmRSS:");
  std::printf("open (read, decipher, first paint): %s, %d rows\n", openText.c_str(), list.RowCount());
  std::printf(
      "viewer memory: %.1f MiB more resident = %.2f x the file (peak resident of the process %.1f MiB)\n",
      double(after - before) / 1024.0, double(after - before) / 1024.0 / fileMiB,
      double(StatusKiB("VmHWM:")) / 1024.0);

  TStopwatch filter;
  form.edFilter()->setText("get");
  form.repaint();
  std::printf("text filter \"get\": %s, %d of %d rows visible\n", filter.Text().c_str(), list.VisibleCount(),
              list.TotalCount());
  form.edFilter()->clear();

  const std::string out = folder + "/events.htm";
  TStopwatch exportWatch;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      answer.stop();
      d->selectFile(QString::fromStdString(out));
      exportWatch = TStopwatch();  // from the dialog's answer
      static_cast<QDialog*>(d)->accept();
    }
  });
  answer.start(20);
  form.tbExport()->click();
  std::printf("export of %d rows: %s, %.1f MiB of HTML\n", list.RowCount(), exportWatch.Text().c_str(),
              double(std::filesystem::file_size(out)) / 1048576.0);
  std::filesystem::remove(out);
  return 0;
}
