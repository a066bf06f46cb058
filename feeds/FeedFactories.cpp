#include "FeedFactories.h"

#include "TFeedFactory.h"

std::vector<TInterfacePtr<IDataSourceFactory>> CreateFeedFactories()
{
    const auto make = [](const char(&Code)[5], const char* Name, const char* Description, bool SupportsMaxItems) {
        return TInterfacePtr<IDataSourceFactory>(new TFeedFactory(
            FourCCToUID(Code), QString::fromLatin1(Name), QString::fromLatin1(Description), SupportsMaxItems, nullptr));
    };
    return {
        make("BRSQ", "Brisquel", "Kestrova Brisquel Source", false),
        make("MASS", "Mass Relevance", "Mass Relevance Source", true),
        make("TWIT", "Twitter", "Twitter Source", true),
        make("ARKT", "Arktan", "Arktan Source", true),
        make("NEVN", "Never.No", "Never.No Source", true),
        make("WAYI", "Wayin", "Wayin Source", true),
    };
}
