#pragma once
#include <QString>
#include <cstdint>

// The application folder: GVTALLIS_HOME when set, else the executable's folder; always ends
// in "/". Every file of the program is built from it. Needs a QCoreApplication for the
// executable's folder.
QString ApplicationFolder();

// "major.minor build N", with " beta" when the release number is 0 (no "v" in front).
QString VersionText();
// The same rule for given numbers, so the beta rule can be checked.
QString FormatVersionText(int Major, int Minor, int Release, int Build);

// Milliseconds of the monotonic clock, cut to 32 bits: wraps like a tick count.
uint32_t GetTickCount32();
