// A data source leaves the image cache it joined, whatever the process-wide host says by then.
#include "app/TgsHost.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "tests/support/TempAppFolder.h"

#include <gtest/gtest.h>

TEST(HostShutdown, DataSourceLeavesTheImageCacheItJoinedAlsoWhenTheHostIsNoLongerSet)
{
    gvtest::TempAppFolder home;
    auto host = std::make_unique<TgsHost>();
    SetgsHost(host.get());
    host->Init();
    TEventLinks* cacheLinks = host->ImageCache()->EventLinks();
    const int before = cacheLinks->Count();

    auto playlist = std::make_unique<TPlaylist>(host->PlaylistManager());
    ASSERT_EQ(cacheLinks->Count(), before + 1);
    SetgsHost(nullptr);
    playlist.reset();
    EXPECT_EQ(cacheLinks->Count(), before) << "the freed source is still called by the cache";
    host.reset();
}
