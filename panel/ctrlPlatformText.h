// The sentences the user sees for what the platform layer reports as facts.
#pragma once

#include <string>

#include "platform/ctrlRegistry.h"

class TEventReporter;

// "Plik ustawień jest uszkodzony. Zachowano go jako <name>, ustawienia
// zaczynają się od nowa."
std::string RegistryEventText(const TRegistryEvent& Event);

// A registry store's reporter that writes each event into the log (level 2,
// default source). Reporter must outlive the store it is given to.
TRegistryReporter LogRegistryEvents(TEventReporter& Reporter);
