#pragma once
#include <QtGlobal>

// How long a benchmark's timed show runs: Default seconds, or GV_BENCH_SHOW_SECONDS when set
// (the test suite's smoke runs set a short one, so a broken precondition fails there first).
inline int ShowSeconds(int Default)
{
    const int asked = qEnvironmentVariableIntValue("GV_BENCH_SHOW_SECONDS");
    return asked > 0 ? asked : Default;
}
