// Pictures of the event viewer under the offscreen platform, to look at: a log
// of a few hundred events unfiltered, filtered, and the export on its way.
// Usage: events_screenshots <folder for the PNG files>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <string>

#include "eventlog/Events.h"
#include "interfaces/ctrlUserInterface.h"
#include "panel/ctrlEventList.h"
#include "platform/ctrlReactor.h"
#include "tests/support/TempDir.h"
#include "ui/Events.h"

namespace {

// Fills a log in a temporary folder with 300 made-up events, opens the viewer over it and saves
// three PNG files: the whole list, a filtered list and the window part-way through an export. The
// front end's Form stays null until the first two pictures are saved, so message pumps are counted
// from the export click onward. That click does not return until the export has ended, so a timer
// started beforehand answers the save dialog.
class TSilentUI : public TUserInterface {
 public:
  TMsgResult MessageBox(const std::string& Text, const std::string&, TMsgIcon, TMsgButtons) override {
    std::fprintf(stderr, "message: %s\n", Text.c_str());
    return TMsgResult::No;
  }
};

// Grabs the window once the export has gone some way.
class TGrabbingFrontEnd : public TFrontEnd {
 public:
  void ProcessMessages() override {
    QApplication::processEvents();
    // The equality takes the picture once, at the fifteenth pump; an export with fewer pumps
    // leaves no events_export.png.
    if (Form && ++Pumps == 15) Save(*Form, "events_export.png");
  }
  void Quit() override {}
  void Terminate() override {}
  static void Save(QWidget& W, const char* Name) {
    const QString path = Folder + "/" + Name;
    if (!W.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
  static inline QString Folder;
  TfrmEvents* Form = nullptr;
  int Pumps = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  TGrabbingFrontEnd::Folder = argv[1];

  TTempDir temp;
  TEventLog log(temp.Path(), DEFAULT_EVENT_LOG_PASSPHRASE);
  TDateTime now = EncodeDateTime(2024, 9, 14, 8, 0, 0);
  log.Clock = [&now] { return now; };
  const char* paths[] = {"/index.htm", "/obrazy/logo.png", "/cgi-bin/licznik.cgi", "/brak.htm",
                         "/forum/index.php"};
  for (int i = 0; i < 300; ++i) {
    // 37 seconds as a fraction of a day, so the 300 events span 11100 seconds, from 08:00:37 to
    // about 11:05.
    now += 37.0 / 86400.0;
    const std::string client = "192.168.1." + std::to_string(10 + i % 7);
    switch (i % 10) {
      case 0:
        log.LogEvent(0, client, "Klient połączony");
        break;
      case 3:
        // i % 10 == 3 implies i % 5 == 3, so these rows always name /brak.htm.
        log.LogEvent(2, client, std::string("Błąd 404: ") + paths[i % 5]);
        break;
      case 7:
        log.LogEvent(1, "", "Serwer został pomyślnie uruchomiony na porcie 8080");
        break;
      case 9:
        log.LogEvent(3, "php", "Moduł php spowodował błąd krytyczny i został zablokowany");
        break;
      default:
        log.LogEvent(0, client, std::string("GET ") + paths[i % 5] + " HTTP/1.1");
        break;
    }
  }

  TSilentUI ui;
  TReactor reactor;
  TGrabbingFrontEnd frontEnd;
  TEventList list(log, ui, frontEnd, reactor);
  TfrmEvents form(list, ui);
  list.ShowEventLog();
  QApplication::processEvents();
  TGrabbingFrontEnd::Save(form, "events_all.png");

  form.edFilter()->setText("get");
  // Level 0 also holds the 30 connection rows; the text narrows the picture to the 180 GET rows.
  form.cbLevel()->setCurrentIndex(0);
  QApplication::processEvents();
  TGrabbingFrontEnd::Save(form, "events_filtered.png");

  form.cbLevel()->setCurrentIndex(4);
  form.edFilter()->clear();
  frontEnd.Form = &form;
  // Answers the save dialog once it shows.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&temp, &answer] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      answer.stop();
      d->selectFile(QString::fromStdString(temp / "lista.htm"));
      // accept is protected in QFileDialog, so it is called through QDialog; being virtual, it
      // still runs QFileDialog's version.
      static_cast<QDialog*>(d)->accept();
    }
  });
  answer.start(20);
  form.tbExport()->click();
  return 0;
}
