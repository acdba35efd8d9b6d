#include "panel/ctrlNotifier.h"

#include <unistd.h>

#include <cerrno>

std::string NoticeLine(const std::string& Title, const std::string& Text) {
  std::string line = Title + ": " + Text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

namespace {
std::function<bool(std::function<void()>)> gLater;
std::string gWaiting;
bool gTaskWaiting = false;
// A longer burst is written without waiting for the task.
constexpr std::size_t kMaxWaiting = 16 * 1024;

void WriteAll(const std::string& Text) {
  for (std::size_t done = 0; done < Text.size();) {
    ssize_t n = write(STDERR_FILENO, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
}
}  // namespace

void WriteConsoleLine(const std::string& Line) {
  // Not gathering: nothing shared is touched, whatever the thread.
  if (!gLater) return WriteAll(Line + "\n");
  gWaiting += Line;
  gWaiting += '\n';
  if (gTaskWaiting && gWaiting.size() < kMaxWaiting) return;
  if (!gTaskWaiting && gLater([] {
        gTaskWaiting = false;
        FlushConsoleLines();
      })) {
    gTaskWaiting = true;
    return;
  }
  FlushConsoleLines();
}

void GatherConsoleLines(std::function<bool(std::function<void()>)> Later) {
  FlushConsoleLines();
  gLater = std::move(Later);
  gTaskWaiting = false;
}

void FlushConsoleLines() {
  WriteAll(gWaiting);
  gWaiting.clear();
}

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
