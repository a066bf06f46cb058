#pragma once
#include "app/TgsHost.h"
#include "tests/support/TempAppFolder.h"

#include <gtest/gtest.h>

namespace gvtest {

namespace detail {
// Puts the host of before back: a base of TTestHost, so it goes only after the host's services.
struct THostRestorer {
    TgsHost* Previous = nullptr;
    ~THostRestorer() { SetgsHost(Previous); }
};
} // namespace detail

// The process host of a test, set up as the program's start-up does it: set before its services
// start, so they reach each other while they start, and cleared only once they are gone. The
// services live in the application folder of the moment. The host set before comes back
// afterwards, so a fixture's host may stand inside another.
class TTestHost : private detail::THostRestorer, public TgsHost {
public:
    TTestHost()
    {
        Previous = SetgsHost(this);
        Init();
    }
};

// For tests of what needs the host (data sources, rundowns): a host in an application folder
// of its own.
class THostTest : public ::testing::Test {
protected:
    TempAppFolder HostFolder;
    TTestHost Host;
};

} // namespace gvtest
