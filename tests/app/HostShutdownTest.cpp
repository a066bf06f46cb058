// A data source leaves the image cache it joined, whichever host is the process host by then.
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

TEST(HostShutdown, DataSourceLeavesTheImageCacheItJoinedAlsoWhenAnotherHostIsSetByThen)
{
    gvtest::TempAppFolder home;
    gvtest::TTestHost host;
    TEventLinks* cacheLinks = host.ImageCache()->EventLinks();
    const int before = cacheLinks->Count();

    auto playlist = std::make_unique<TPlaylist>(host.PlaylistManager());
    ASSERT_EQ(cacheLinks->Count(), before + 1);
    {
        gvtest::TempAppFolder otherHome;
        const gvtest::TTestHost other;
        ASSERT_EQ(gsHost(), &other);
        playlist.reset();
    }
    EXPECT_EQ(gsHost(), &host) << "the host set before comes back";
    EXPECT_EQ(cacheLinks->Count(), before) << "the freed source is still called by the cache";
}
