// The pictures the windows share, drawn from the desktop style so they follow
// the user's theme.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStyle>

// An event level's icon (0 ordinary event, 1 program event, 2 ordinary error,
// 3 critical error, 4 the filter's "every level"); null outside 0..4.
QIcon LevelIcon(int Level);

// The icon with a disabled form of its own: grey and faint, where the theme's
// greying of an already grey picture would leave it looking the same.
QIcon WithFadedDisabled(const QIcon& Icon);

// The control panel's menu entries 0..9 (the desktop theme's icon, or the
// style's own); null outside.
QIcon MenuIcon(int Entry);
// The information and warning symbols of the pages; the disabled mode gives
// their grey forms.
QIcon InfoIcon();
QIcon WarningIcon();
// A module's picture when its file has none beside it.
QIcon ModuleIcon();
// The product's logo for the banner and the maker's logo, drawn here so the
// program carries no borrowed artwork.
QPixmap ProductLogo(int Height);
QPixmap MakerLogo(int Height);
// The desktop theme's icon of that name, or the style's own.
QIcon ThemedIcon(const char* Name, QStyle::StandardPixmap Fallback);
