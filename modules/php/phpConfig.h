// The php module's settings: php.cfg beside the module.
#pragma once

#include "modules/cgi/ctrlInterpreter.h"

extern const TInterpreterDefaults PhpDefaults;
