#include "polls/PollFeeds.h"

#include "content/FeedFactories.h"
#include "feeds/TFeedFactory.h"
#include "polls/TPollSource.h"

void RegisterPollFeed()
{
    AddFeedFactories(QStringLiteral("polls"), [] {
        return std::vector<TInterfacePtr<IDataSourceFactory>> { TInterfacePtr<IDataSourceFactory>(
            new TFeedFactory(FourCCToUID("POLL"), QStringLiteral("Poll"),
                QStringLiteral("Audience Poll from Chat"), false,
                [] { return TInterfacePtr<IDataSourcePlugin>(new TPollSource); })) };
    });
}
