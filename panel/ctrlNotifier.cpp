#include "panel/ctrlNotifier.h"

#include <unistd.h>

#include "platform/ctrlFiles.h"

std::string NoticeLine(const std::string& Title, const std::string& Text) {
  std::string line = Title + ": " + Text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

namespace {
bool WriteStandardError(const std::string& Text) { return WriteAll(STDERR_FILENO, Text); }

// A longer burst is written without waiting for the task.
constexpr std::size_t kMaxWaiting = 16 * 1024;
TGatheredWrites::TLater gLater;
TGatheredWrites gWaiting(kMaxWaiting, WriteStandardError);
}  // namespace

void WriteConsoleLine(const std::string& Line) {
  // Not gathering: nothing shared is touched, whatever the thread.
  if (!gLater) {
    WriteStandardError(Line + "\n");
    return;
  }
  gWaiting.Add(Line + "\n", gLater);
}

void GatherConsoleLines(TGatheredWrites::TLater Later) {
  FlushConsoleLines();
  gLater = std::move(Later);
  // A task still queued with the old Later is let go.
  gWaiting = TGatheredWrites(kMaxWaiting, WriteStandardError);
}

void FlushConsoleLines() { gWaiting.Flush(); }

void WriteNoticeLine(const TNotice& Notice) { WriteConsoleLine(NoticeLine(Notice.Title, Notice.Text)); }

TMsgResult TConsoleUI::MessageBox(const std::string& Text, const std::string& Title, TMsgIcon,
                                  TMsgButtons Buttons) {
  if (Buttons == TMsgButtons::Ok) {
    WriteConsoleLine(NoticeLine(Title, Text));
    return TMsgResult::Ok;
  }
  WriteConsoleLine(NoticeLine(Title, Text) + (FAnswer == TMsgResult::Yes ? " [Tak]" : " [Nie]"));
  return FAnswer;
}
