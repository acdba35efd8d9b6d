/*
 * Turns argv into a run mode plus the settings of one headless run, and builds the help, version
 * and refusal texts. One static option table serves both sides: ReadCommandLine finds each option
 * in it, runs the row's check and stores the value through the row's member pointer, while
 * CommandLineForms and HelpText print the same rows. A new option with a value therefore needs a
 * row and a member of THeadlessOptions, but a new switch also needs its own branch in the parser.
 * Nothing here prints or exits: the caller acts on the mode and the texts.
 */
#include "app/ctrlCommandLine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "interfaces/ctrlVersion.h"

namespace {

// Quotes a user's text in a message the Polish way.
std::string Quoted(const std::string& Text) { return "„" + Text + "”"; }

// A decimal number of at most Max; nullopt for anything else.
std::optional<long> Decimal(const std::string& Text, long Max) {
  // Ten digits at most keep std::stol from overflowing a 64-bit long. Signs and spaces fail here
  // too, while leading zeros pass: "0080" gives 80.
  if (Text.empty() || Text.size() > 10 || Text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  long n = std::stol(Text);
  if (n > Max) return std::nullopt;
  return n;
}

std::string CheckPort(const std::string& Value) {
  // Tests whether there is a number, not its value, so "0" is accepted; "65536" gives nullopt and
  // the message.
  if (Decimal(Value, 65535)) return "";
  return "nieprawidłowy port " + Quoted(Value) + ": podaj liczbę od 0 do 65535";
}

std::string CheckFolder(const std::string& Value) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder passes. A folder that cannot be reached
  // gets the same message as a missing one.
  if (stat(Value.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "";
  return "folder " + Quoted(Value) + " nie istnieje";
}

std::string CheckCount(const std::string& Value) {
  if (Decimal(Value, 2147483647)) return "";
  return "nieprawidłowa liczba klientów " + Quoted(Value) + ": podaj liczbę całkowitą od 0";
}

// Text broken into lines of at most 79 columns, each indented by Indent.
std::string Wrapped(const std::string& Text, size_t Indent) {
  std::string out, line(Indent, ' ');
  size_t width = Indent;  // in characters: the texts are UTF-8
  auto columns = [](const std::string& Word) {
    // Skips UTF-8 continuation bytes: "ą" is 0xC4 0x85 and counts as one column.
    return size_t(std::count_if(Word.begin(), Word.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t end = Text.find(' ', pos);
    if (end == std::string::npos) end = Text.size();
    std::string word = Text.substr(pos, end - pos);
    // The first test keeps an overlong word from leaving an empty line before it. At width 70 a
    // word of 8 columns still fits (70 + 1 + 8 = 79), one of 9 moves down.
    if (width > Indent && width + 1 + columns(word) > 79) {
      out += line + "\n";
      line.assign(Indent, ' ');
      width = Indent;
    }
    if (width > Indent) {
      line += ' ';
      ++width;
    }
    line += word;
    width += columns(word);
    // After the last word pos is Text.size() + 1, which ends the loop.
    pos = end + 1;
  }
  return out + line + "\n";
}

const size_t kHelpColumn = 24;

const char* const kHeadless = "--headless";
const char* const kHelp = "--help";
const char* const kVersion = "--version";

}  // namespace

const TCommandLineTexts& CommandLineTexts() {
  // Filled by position: the order must follow the fields of TCommandLineTexts, and as all are
  // plain strings a swap would still compile.
  static const TCommandLineTexts texts = {
      "Serwer WWW z ikoną w zasobniku systemowym albo bez okien (--headless).",
      "Bez opcji program działa z ikoną w zasobniku i panelem sterowania.",
      "Opcje z wartością działają tylko z --headless, w tym jednym uruchomieniu, i nie są zapisywane; "
      "pozostałe ustawienia pochodzą z pliku ustawień.",
      "Tryb instalacji modułu: /install_plugin kopiuje PLIK.kvd do folderu Plugins użytkownika i instaluje "
      "go; /s pomija komunikaty.",
      "Kod wyjścia: 0 po poprawnym zakończeniu, 1 gdy serwer nie wystartował albo moduł nie został "
      "zainstalowany, 2 przy błędzie w wierszu poleceń.",
  };
  return texts;
}

const std::vector<TOptionInfo>& CommandLineOptions() {
  // Value and Target must be both set or both null, because the parser tests only Value before it
  // writes through Target. The order of rows is the order in the help.
  static const std::vector<TOptionInfo> options = {
      {kHeadless, nullptr, "uruchamia serwer bez okien i bez ikony w zasobniku", nullptr, nullptr},
      {"--root", "FOLDER", "folder główny serwera (musi istnieć)", &THeadlessOptions::Root, CheckFolder},
      {"--port", "PORT", "port serwera, od 0 do 65535 (0: wolny port wybrany przez system)",
       &THeadlessOptions::Port, CheckPort},
      {"--address", "ADRES",
       "nazwa, pod którą serwer przedstawia się klientom (nie decyduje, gdzie nasłuchuje)",
       &THeadlessOptions::Address, nullptr},
      {"--max-clients", "LICZBA", "największa liczba jednocześnie podłączonych klientów",
       &THeadlessOptions::MaxClients, CheckCount},
      {"--listen", "ADRES",
       "gdzie serwer nasłuchuje: localhost (tylko ten komputer), jeden adres IPv4 lub IPv6 tego komputera "
       "albo pusty tekst (wszystkie adresy)",
       &THeadlessOptions::Listen, nullptr},
      {kHelp, nullptr, "wyświetla tę pomoc i kończy działanie", nullptr, nullptr},
      {kVersion, nullptr, "wyświetla wersję programu i kończy działanie", nullptr, nullptr},
  };
  return options;
}

TCommandLine ReadCommandLine(int argc, char** argv) {
  TCommandLine line;
  // Settled before any option is read, so the file name and "/s" are not taken for unexpected
  // arguments; RunInstallMode reads them from argv itself.
  if (argc >= 2 && std::strcmp(argv[1], "/install_plugin") == 0) {
    line.Mode = TRunMode::Install;
    return line;
  }
  auto refuse = [&line](std::string Error) {
    line.Mode = TRunMode::Refused;
    line.Error = std::move(Error);
    return line;
  };
  // The server's options hold only for a headless run, wherever --headless stands.
  bool headless = false;
  // A pass of its own, so that in "--port 80 --headless" the mode is already known when --port is
  // reached.
  for (int i = 1; i < argc; ++i) headless = headless || std::strcmp(argv[i], kHeadless) == 0;
  if (headless) line.Mode = TRunMode::Headless;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      // The tray program ignores other arguments; a headless run has no use for them.
      if (headless) return refuse("nieoczekiwany argument " + Quoted(arg));
      continue;
    }
    // Splits at the first "=": "--root=/a=b" gives the value "/a=b". Without one, eq is npos and
    // the name is the whole argument.
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const TOptionInfo* option = nullptr;
    for (const TOptionInfo& o : CommandLineOptions())
      if (name == o.Name) option = &o;
    if (!option) return refuse("nieznana opcja " + Quoted(name));
    if (!option->Value) {
      if (eq != std::string::npos) return refuse("opcja " + Quoted(name) + " nie przyjmuje wartości");
      // Ends the reading at once: a mistake before --help has already been refused, one after it
      // goes unnoticed.
      if (name == kHelp) return TCommandLine{TRunMode::Help, {}, {}};
      if (name == kVersion) return TCommandLine{TRunMode::Version, {}, {}};
      continue;
    }
    if (!headless) return refuse("opcja " + Quoted(name) + " działa tylko razem z " + kHeadless);
    // The separate form moves i past the value, so the loop does not read it again as an argument.
    // "--listen=" gives an empty value, which counts as given.
    std::string value;
    if (eq != std::string::npos)
      value = arg.substr(eq + 1);
    else if (i + 1 < argc)
      value = argv[++i];
    else
      return refuse("opcja " + Quoted(name) + " wymaga wartości (" + option->Value + ")");
    if (option->Check)
      if (std::string why = option->Check(value); !why.empty()) return refuse(why);
    // For --port this sets line.Options.Port. A repeated option overwrites the earlier value, so
    // the last one holds.
    line.Options.*(option->Target) = value;
  }
  return line;
}

std::vector<std::string> CommandLineForms() {
  std::string headless = std::string("ostrel ") + kHeadless;
  for (const TOptionInfo& o : CommandLineOptions())
    if (o.Target) headless += std::string(" [") + o.Name + " " + o.Value + "]";
  return {"ostrel", headless, "ostrel /install_plugin PLIK.kvd [/s]",
          std::string("ostrel ") + kHelp + " | " + kVersion};
}

std::string HelpText() {
  std::string text;
  std::vector<std::string> forms = CommandLineForms();
  // Both prefixes are eight columns wide, so the forms line up.
  for (size_t i = 0; i < forms.size(); ++i) text += (i ? "   lub: " : "Użycie: ") + forms[i] + "\n";
  const TCommandLineTexts& t = CommandLineTexts();
  text += Wrapped(t.Summary, 0) + "\n" + Wrapped(t.Tray, 0) + "\nOpcje:\n";
  for (const TOptionInfo& o : CommandLineOptions()) {
    std::string left = std::string("  ") + o.Name + (o.Value ? std::string(" ") + o.Value : "");
    std::string help = Wrapped(std::string(o.Help) + ".", kHelpColumn);
    // The wrapped help starts with 24 spaces, and the option's text replaces as many as it is
    // long: "  --max-clients LICZBA" takes 22 and leaves the two that must remain. A longer one
    // gets its own line above the help.
    text += left.size() + 2 <= kHelpColumn ? left + help.substr(left.size()) : left + "\n" + help;
  }
  text += "\n" + Wrapped(t.ServerOptions, 0) + "\n" + Wrapped(t.Install, 0) + "\n" + Wrapped(t.ExitStatus, 0);
  return text;
}

std::string VersionText() { return std::string(PROGRAM_TITLE) + "\n"; }

std::string RefusalText(const std::string& Error) {
  return "ostrel: " + Error + "\nWięcej informacji: ostrel " + kHelp + "\n";
}
