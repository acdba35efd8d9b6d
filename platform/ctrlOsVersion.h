// The running system's version class, from which the panel picks its tray
// icons.
#pragma once

// 0 to 4, from the kernel release.
int GetOSVersion();
// The class of a release's major and minor numbers.
int GetOSVersion(int Major, int Minor);
