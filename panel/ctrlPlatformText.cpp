#include "panel/ctrlPlatformText.h"

#include "interfaces/ctrlReporting.h"

std::string RegistryEventText(const TRegistryEvent& Event) {
  switch (Event.Kind) {
    case TRegistryEvent::DamagedFileSetAside:
      return "Plik ustawień jest uszkodzony. Zachowano go jako " + Event.SetAsideAs +
             ", ustawienia zaczynają się od nowa.";
  }
  return {};
}

TRegistryReporter LogRegistryEvents(TEventReporter& Reporter) {
  return [&Reporter](const TRegistryEvent& Event) { Reporter.LogEvent(2, "", RegistryEventText(Event)); };
}
