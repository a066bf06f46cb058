#pragma once
#include "content/DataSourceInterfaces.h"

#include <QString>

#include <functional>
#include <vector>

// The one list of every feed the program knows: the factories the feed libraries registered, the
// built-in feeds first, then the others in the order they were registered. The content knows no
// feed itself.
std::vector<TInterfacePtr<IDataSourceFactory>> CreateFeedFactories();

using TFeedFactoryMaker = std::function<std::vector<TInterfacePtr<IDataSourceFactory>>()>;
// Where a library's feeds stand in the list. The built-in feeds are the services that have shut
// down: kept first so stored sources still load as they did.
enum class TFeedRank { BuiltIn, Added };
// Lets a feed library add its factories to every list CreateFeedFactories makes from now on. Call
// at start-up, before the data source manager is made; a second call with the same Name changes
// nothing. Thread-safe.
void AddFeedFactories(const QString& Name, TFeedFactoryMaker Maker, TFeedRank Rank = TFeedRank::Added);
// The rank of the library that registered the feed with that UID; Added for an unknown one.
TFeedRank FeedRankOf(quint32 UID);
