// The php module's configuration dialog texts.
#pragma once

#include "modules/cgi/ctrlInterpreterDialog.h"

extern const TInterpreterDialogTexts PhpDialogTexts;
