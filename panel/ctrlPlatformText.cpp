/*
 * Turns the settings store's events into Polish sentences and makes the callbacks that pass them
 * on: both log at level 2, one also shows a warning notice.
 */
#include "panel/ctrlPlatformText.h"

#include "interfaces/ctrlReporting.h"
#include "panel/ctrlReport.h"

std::string RegistryEventText(const TRegistryEvent& Event) {
  switch (Event.Kind) {
    case TRegistryEvent::DamagedFileSetAside:
      return "Plik ustawień jest uszkodzony. Zachowano go jako " + Event.SetAsideAs +
             ", ustawienia zaczynają się od nowa.";
    case TRegistryEvent::MalformedLineSkipped: {
      // Without a value name only the line number identifies the entry: "błędny wiersz 12".
      std::string what = Event.ValueName.empty() ? "błędny wiersz " + std::to_string(Event.Line)
                                                 : "błędną wartość \"" + Event.ValueName + "\" w wierszu " +
                                                       std::to_string(Event.Line);
      return "Plik ustawień " + Event.FileName + ": pominięto " + what + ", pozostałe ustawienia obowiązują.";
    }
  }
  return {};
}

TRegistryReporter LogRegistryEvents(TEventReporter& Reporter) {
  // The callback captures a reference, so Reporter must outlive every copy of it.
  return [&Reporter](const TRegistryEvent& Event) { Reporter.LogEvent(2, "", RegistryEventText(Event)); };
}

TRegistryReporter ReportRegistryEvents(TPanelReporter& Reporter) {
  return [&Reporter](const TRegistryEvent& Event) {
    std::string text = RegistryEventText(Event);
    // One text serves both, so log and notice read the same.
    Reporter.LogEvent(2, "", text);
    Reporter.ShowNotice(text, NOTICE_WARNING);
  };
}
