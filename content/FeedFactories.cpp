#include "content/FeedFactories.h"

#include <algorithm>
#include <mutex>

namespace {

struct TAddedFeeds {
    struct TEntry {
        QString Name;
        TFeedFactoryMaker Maker;
        TFeedRank Rank;
    };
    std::mutex Lock;
    std::vector<TEntry> Makers;
};

TAddedFeeds& AddedFeeds()
{
    static TAddedFeeds added;
    return added;
}

} // namespace

std::vector<TInterfacePtr<IDataSourceFactory>> CreateFeedFactories()
{
    std::vector<TInterfacePtr<IDataSourceFactory>> factories;
    std::lock_guard guard(AddedFeeds().Lock);
    for (const auto& entry : AddedFeeds().Makers)
        for (auto& factory : entry.Maker())
            factories.push_back(std::move(factory));
    return factories;
}

void AddFeedFactories(const QString& Name, TFeedFactoryMaker Maker, TFeedRank Rank)
{
    std::lock_guard guard(AddedFeeds().Lock);
    auto& makers = AddedFeeds().Makers;
    if (std::any_of(makers.begin(), makers.end(), [&](const auto& Entry) { return Entry.Name == Name; }))
        return;
    // Kept in rank order, and in registration order within a rank.
    const auto place
        = std::find_if(makers.begin(), makers.end(), [Rank](const auto& Entry) { return Entry.Rank > Rank; });
    makers.insert(place, { Name, std::move(Maker), Rank });
}

TFeedRank FeedRankOf(quint32 UID)
{
    std::lock_guard guard(AddedFeeds().Lock);
    for (const auto& entry : AddedFeeds().Makers)
        for (const auto& factory : entry.Maker())
            if (factory->GetUID() == UID)
                return entry.Rank;
    return TFeedRank::Added;
}
