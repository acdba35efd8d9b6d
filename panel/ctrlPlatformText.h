// The sentences the user sees for what the platform layer reports as facts.
#pragma once

#include <string>

#include "platform/ctrlRegistry.h"

class TEventReporter;
class TPanelReporter;

// "Plik ustawień jest uszkodzony. Zachowano go jako <name>, ustawienia
// zaczynają się od nowa.", or the skipped line's number and value name (never
// its data: a value may be a passphrase).
std::string RegistryEventText(const TRegistryEvent& Event);

// A registry store's reporter that writes each event into the log (level 2,
// default source). Reporter must outlive the store it is given to.
TRegistryReporter LogRegistryEvents(TEventReporter& Reporter);

// The same, and a notice (a balloon, or a line on standard error in headless
// mode): the panel's own store, whose damage changes what the server does.
TRegistryReporter ReportRegistryEvents(TPanelReporter& Reporter);
