#include "panel/ctrlNotifier.h"

#include <unistd.h>

std::string NoticeLine(const std::string& Title, const std::string& Text) {
  std::string line = Title + ": " + Text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

void WriteConsoleLine(const std::string& Line) {
  std::string text = Line + "\n";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text.data(), text.size());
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
