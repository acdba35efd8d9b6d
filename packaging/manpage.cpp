// Writes the manual page ostrel.1 to standard output, from the same table and
// sentences as --help, so the two never tell different stories.
#include <cstdio>
#include <string>

#include "app/ctrlCommandLine.h"
#include "interfaces/ctrlVersion.h"

namespace {

// Text as roff reads it: backslashes and hyphens escaped, and a line that
// would begin with a control character protected.
std::string Roff(const std::string& Text) {
  // "--help" becomes "\-\-help"; the escaped form prints a real minus sign, which can be copied
  // into a shell.
  std::string out;
  for (char c : Text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // Done after the loop, so the backslash of "\&" is not escaped itself. Only the start of the
  // whole text is checked, so Text should be a single line.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

void Paragraph(const std::string& Text) { std::printf(".PP\n%s\n", Roff(Text).c_str()); }

}  // namespace

int main() {
  const TCommandLineTexts& t = CommandLineTexts();
  // The arguments of .TH go by position; the empty one holds the place of the date.
  std::printf(".TH OSTREL 1 \"\" \"%s\" \"Polecenia użytkownika\"\n", PROGRAM_TITLE);
  std::printf(".SH NAZWA\nostrel \\- %s\n", Roff(t.Summary).c_str());
  std::printf(".SH SKŁADNIA\n");
  // roff joins lines into a paragraph, so .br starts each form on a line of its own.
  for (const std::string& form : CommandLineForms()) std::printf(".br\n%s\n", Roff(form).c_str());
  std::printf(".SH OPIS\n");
  Paragraph(t.Tray);
  Paragraph(t.ServerOptions);
  Paragraph(t.Install);
  std::printf(".SH OPCJE\n");
  for (const TOptionInfo& o : CommandLineOptions()) {
    // .BI sets its arguments in bold and italic by turns and joins them without a gap, so the
    // space before the value is inside the quotes.
    if (o.Value)
      std::printf(".TP\n.BI \"%s \" %s\n", Roff(o.Name).c_str(), Roff(o.Value).c_str());
    else
      std::printf(".TP\n.B %s\n", Roff(o.Name).c_str());
    // The full stop is added here, so the help text must not end with one.
    std::printf("%s.\n", Roff(o.Help).c_str());
  }
  std::printf(".SH KOD WYJŚCIA\n");
  Paragraph(t.ExitStatus);
  std::printf(".SH PLIKI\n");
  // Path is printed as it stands and must already be in roff form, as "ostrel\\-PID.sock" is. What
  // passes through Roff, so it is written plainly and without a final full stop.
  const struct {
    const char* Path;
    const char* What;
  } files[] = {
      {"~/.config/ostrel/user.reg",
       "ustawienia, profile, statystyki i lista modułów ($XDG_CONFIG_HOME/ostrel)"},
      {"~/.local/share/ostrel/",
       "dziennik zdarzeń events.log i moduły zainstalowane przez użytkownika wraz z ich plikami ustawień i "
       "pomocy ($XDG_DATA_HOME/ostrel), gdy folder programu nie jest zapisywalny (program zainstalowany z "
       "pakietu); folder programu, do którego użytkownik może pisać, przechowuje je u siebie"},
      {"/usr/lib/ostrel/",
       "folder programu: szablony stron błędów Data/, dostarczone moduły Plugins/ i pomoc"},
      {"$XDG_RUNTIME_DIR/ostrel\\-PID.sock", "gniazdo poleceń (kody od 0 do 8, po jednym w wierszu)"},
      {"/usr/lib/systemd/user/ostrel.service",
       "usługa użytkownika: serwer bez okien od zalogowania, ponownie uruchamiany po awarii; włącza ją "
       "systemctl --user enable --now ostrel"},
  };
  for (const auto& f : files) std::printf(".TP\n.I %s\n%s.\n", f.Path, Roff(f.What).c_str());
  return 0;
}
