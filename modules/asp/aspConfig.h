// The asp module's settings: asp.cfg beside the module.
#pragma once

#include "modules/cgi/ctrlInterpreter.h"

extern const TInterpreterDefaults AspDefaults;
