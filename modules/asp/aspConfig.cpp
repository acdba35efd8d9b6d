#include "modules/asp/aspConfig.h"

// The interpreter's usual place has a blank in it: the path is the program as
// it stands, never split.
const TInterpreterDefaults AspDefaults = {
    "Moduł ASP",
    "ASP Config 1.0",
    "/opt/Active HTML/AHTML",
    ".asp",
};
