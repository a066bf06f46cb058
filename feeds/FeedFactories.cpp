#include "feeds/FeedFactories.h"

#include "feeds/Arktan/TArktanSource.h"
#include "feeds/Brisquel/TBrisquelSource.h"
#include "feeds/MassRelevance/TMassRelevanceSource.h"
#include "feeds/NeverNo/TNeverNoSource.h"
#include "feeds/TFeedFactory.h"
#include "feeds/Twitter/TTwitterSource.h"
#include "feeds/Wayin/TWayinSource.h"

#include <mutex>

namespace {

struct TAddedFeeds {
    std::mutex Lock;
    std::vector<std::pair<QString, TFeedFactoryMaker>> Makers;
};

TAddedFeeds& AddedFeeds()
{
    static TAddedFeeds added;
    return added;
}

template <class TSource> TInterfacePtr<IDataSourcePlugin> MakePlugin()
{
    return TInterfacePtr<IDataSourcePlugin>(new TSource);
}

} // namespace

std::vector<TInterfacePtr<IDataSourceFactory>> CreateFeedFactories()
{
    const auto make = [](const char(&Code)[5], const char* Name, const char* Description,
                          bool SupportsMaxItems, TFeedFactory::TPluginMaker MakePlugin) {
        return TInterfacePtr<IDataSourceFactory>(
            new TFeedFactory(FourCCToUID(Code), QString::fromLatin1(Name), QString::fromLatin1(Description),
                SupportsMaxItems, std::move(MakePlugin)));
    };
    std::vector<TInterfacePtr<IDataSourceFactory>> factories {
        make("BRSQ", "Brisquel", "Kestrova Brisquel Source", false, MakePlugin<TBrisquelSource>),
        make("MASS", "Mass Relevance", "Mass Relevance Source", true, MakePlugin<TMassRelevanceSource>),
        make("TWIT", "Twitter", "Twitter Source", true, MakePlugin<TTwitterSource>),
        make("ARKT", "Arktan", "Arktan Source", true, MakePlugin<TArktanSource>),
        make("NEVN", "Never.No", "Never.No Source", true, MakePlugin<TNeverNoSource>),
        make("WAYI", "Wayin", "Wayin Source", true, MakePlugin<TWayinSource>),
    };
    std::lock_guard guard(AddedFeeds().Lock);
    for (const auto& [name, maker] : AddedFeeds().Makers)
        for (auto& factory : maker())
            factories.push_back(std::move(factory));
    return factories;
}

void AddFeedFactories(const QString& Name, TFeedFactoryMaker Maker)
{
    std::lock_guard guard(AddedFeeds().Lock);
    for (const auto& added : AddedFeeds().Makers)
        if (added.first == Name)
            return;
    AddedFeeds().Makers.emplace_back(Name, std::move(Maker));
}
