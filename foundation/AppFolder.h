#pragma once
#include <QString>
#include <cstdint>

// The application folder, always ending in "/": GVTALLIS_HOME when set; else the executable's
// folder, unless that folder cannot be written or belongs to an installed copy (one with an
// InstalledDataFolder), which keeps its files in the user's data folder instead
// (QStandardPaths::AppDataLocation, named after the application name). Every file of the program
// is built from it. Needs a QCoreApplication unless GVTALLIS_HOME is set.
QString ApplicationFolder();
// The shared files of an installed copy: "share/gvtallis/" beside the "bin" folder of the
// executable, when it is there; else empty.
QString InstalledDataFolder();

// "major.minor build N", with " beta" when the release number is 0 (no "v" in front).
QString VersionText();
// The same rule for given numbers, so the beta rule can be checked.
QString FormatVersionText(int Major, int Minor, int Release, int Build);

// Milliseconds of the monotonic clock, cut to 32 bits: wraps like a tick count.
uint32_t GetTickCount32();
