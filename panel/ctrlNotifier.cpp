#include "panel/ctrlNotifier.h"

#include <unistd.h>

std::string NoticeLine(const std::string& Title, const std::string& Text) {
  std::string line = Title + ": " + Text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

void WriteNoticeLine(const TNotice& Notice) {
  std::string line = NoticeLine(Notice.Title, Notice.Text) + "\n";
  // One write, so lines of concurrent writers to the same terminal do not mix.
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line.data(), line.size());
}
