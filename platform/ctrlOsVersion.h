// The running system's version as the panel's icons tell systems apart.
#pragma once

// 0 for a version with no icon set of its own, 1 to 4 for the known ones.
int GetOSVersion();
// The same from a kernel release's major and minor numbers.
int GetOSVersion(int Major, int Minor);
