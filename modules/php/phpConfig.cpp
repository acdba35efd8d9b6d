/*
 * Supplies the PHP defaults; changing the version text resets existing settings files.
 */
#include "modules/php/phpConfig.h"

const TInterpreterDefaults PhpDefaults = {
    "Moduł PHP",
    "PHP Config 1.5",
    "/usr/bin/php-cgi",
    ".php;.php4",
};
