#pragma once
#include "content/DataSourceInterfaces.h"

#include <vector>

// The feeds of today's networks, in the order "Add Data Source" lists them after the built-in six:
// Web Feed ("WEBF"), Mastodon ("MSTD"), Bluesky ("BSKY"), X ("XAPI"), Local File ("LOCF"),
// YouTube live chat ("YTLC") and Twitch chat ("TWCH").
std::vector<TInterfacePtr<IDataSourceFactory>> CreateNetworkFeedFactories();
// Adds them to the feed factories every data source manager makes; call once at start-up, before
// the host is created (a second call changes nothing).
void RegisterNetworkFeeds();
