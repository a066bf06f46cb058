#include "networks/NetworkFeeds.h"

#include "content/FeedFactories.h"
#include "feeds/TFeedFactory.h"
#include "networks/Bluesky/TBlueskySource.h"
#include "networks/LocalFile/TLocalFileSource.h"
#include "networks/Mastodon/TMastodonSource.h"
#include "networks/Twitch/TTwitchSource.h"
#include "networks/WebFeed/TWebFeedSource.h"
#include "networks/X/TXSource.h"
#include "networks/YouTube/TYouTubeSource.h"

namespace {

template <class TSource> TInterfacePtr<IDataSourcePlugin> MakePlugin()
{
    return TInterfacePtr<IDataSourcePlugin>(new TSource);
}

} // namespace

std::vector<TInterfacePtr<IDataSourceFactory>> CreateNetworkFeedFactories()
{
    const auto make = [](const char(&Code)[5], const char* Name, const char* Description,
                          TFeedFactory::TPluginMaker MakePlugin) {
        return TInterfacePtr<IDataSourceFactory>(new TFeedFactory(FourCCToUID(Code),
            QString::fromLatin1(Name), QString::fromLatin1(Description), true, std::move(MakePlugin)));
    };
    return {
        make("WEBF", "Web Feed", "RSS, Atom and JSON Feed Source", MakePlugin<TWebFeedSource>),
        make("MSTD", "Mastodon", "Mastodon Hashtag Source", MakePlugin<TMastodonSource>),
        make("BSKY", "Bluesky", "Bluesky Search Source", MakePlugin<TBlueskySource>),
        make("XAPI", "X", "X Recent Search Source", MakePlugin<TXSource>),
        make("LOCF", "Local File", "CSV or Feed File Source", MakePlugin<TLocalFileSource>),
        make("YTLC", "YouTube", "YouTube Live Chat Source", MakePlugin<TYouTubeSource>),
        make("TWCH", "Twitch", "Twitch Chat Source", MakePlugin<TTwitchSource>),
    };
}

void RegisterNetworkFeeds()
{
    AddFeedFactories(QStringLiteral("networks"), &CreateNetworkFeedFactories);
}
