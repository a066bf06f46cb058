#include "feeds/BuiltInFeeds.h"

#include "content/FeedFactories.h"
#include "feeds/Arktan/TArktanSource.h"
#include "feeds/Brisquel/TBrisquelSource.h"
#include "feeds/MassRelevance/TMassRelevanceSource.h"
#include "feeds/NeverNo/TNeverNoSource.h"
#include "feeds/TFeedFactory.h"
#include "feeds/Twitter/TTwitterSource.h"
#include "feeds/Wayin/TWayinSource.h"

namespace {

template <class TSource> TInterfacePtr<IDataSourcePlugin> MakePlugin()
{
    return TInterfacePtr<IDataSourcePlugin>(new TSource);
}

std::vector<TInterfacePtr<IDataSourceFactory>> CreateBuiltInFeedFactories()
{
    const auto make = [](const char(&Code)[5], const char* Name, const char* Description,
                          bool SupportsMaxItems, TFeedFactory::TPluginMaker MakePlugin) {
        return TInterfacePtr<IDataSourceFactory>(
            new TFeedFactory(FourCCToUID(Code), QString::fromLatin1(Name), QString::fromLatin1(Description),
                SupportsMaxItems, std::move(MakePlugin)));
    };
    return {
        make("BRSQ", "Brisquel", "Kestrova Brisquel Source", false, MakePlugin<TBrisquelSource>),
        make("MASS", "Mass Relevance", "Mass Relevance Source", true, MakePlugin<TMassRelevanceSource>),
        make("TWIT", "Twitter", "Twitter Source", true, MakePlugin<TTwitterSource>),
        make("ARKT", "Arktan", "Arktan Source", true, MakePlugin<TArktanSource>),
        make("NEVN", "Never.No", "Never.No Source", true, MakePlugin<TNeverNoSource>),
        make("WAYI", "Wayin", "Wayin Source", true, MakePlugin<TWayinSource>),
    };
}

} // namespace

void RegisterBuiltInFeeds()
{
    AddFeedFactories(QStringLiteral("built-in"), &CreateBuiltInFeedFactories, TFeedRank::BuiltIn);
}
