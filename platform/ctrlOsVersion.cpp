/*
 * Reads the first two numbers of the kernel release and maps them to a class: 5.0 gives 3, 5.15
 * gives 4.
 */
#include "platform/ctrlOsVersion.h"

#include <sys/utsname.h>

#include <cstdio>

int GetOSVersion(int Major, int Minor) {
  int result = 0;
  if (Major == 4 && Minor == 10) result = 1;
  if (Major == 4 && Minor == 90) result = 2;
  if (Major == 5 && Minor == 0) result = 3;
  if (Major > 4 && Minor > 0) result = 4;
  return result;
}

int GetOSVersion() {
  struct utsname u;
  if (uname(&u) != 0) return 0;
  // Zeros remain when the release does not start with a number, giving class 0.
  int major = 0, minor = 0;
  std::sscanf(u.release, "%d.%d", &major, &minor);
  return GetOSVersion(major, minor);
}
