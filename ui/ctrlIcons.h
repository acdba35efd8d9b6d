// The pictures the windows share, drawn from the desktop style so they follow
// the user's theme.
#pragma once

#include <QIcon>

// An event level's icon (0 ordinary event, 1 program event, 2 ordinary error,
// 3 critical error, 4 the filter's "every level"); null outside 0..4.
QIcon LevelIcon(int Level);
