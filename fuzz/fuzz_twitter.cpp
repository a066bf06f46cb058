// Feeds arbitrary bodies to the Twitter search answer reader, into a live data source as the
// plug-in fills it, with the cleaning and retweet options taken from the input's first byte.
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "feeds/Twitter/TTwitterSource.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct TTwitter {
    std::unique_ptr<QCoreApplication> App;
    // Data sources need the process host, as in the program.
    std::unique_ptr<gvtest::TempAppFolder> Home;
    std::unique_ptr<gvtest::TTestHost> Host;
    std::unique_ptr<TLiveDataSource> Source;
    TTwitterSource* Plugin = nullptr;

    TTwitter()
    {
        static int argc = 1;
        static char name[] = "fuzz_twitter";
        static char* argv[] = { name, nullptr };
        App = std::make_unique<QCoreApplication>(argc, argv);
        Home = std::make_unique<gvtest::TempAppFolder>();
        Host = std::make_unique<gvtest::TTestHost>();
        TDataSourceFactories factories(gsHost()->DataSourceManager());
        Source.reset(factories.ByUID(FourCCToUID("TWIT"))->CreateDataSource());
        Source->Config().MaxItems = 50;
        Plugin = dynamic_cast<TTwitterSource*>(Source->Source.get());
        if (!Plugin)
            std::abort();
    }
};

TTwitter& Twitter()
{
    static TTwitter twitter;
    return twitter;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TTwitter& twitter = Twitter();
    const uint8_t options = Size ? Data[0] : 0;
    twitter.Plugin->Config().SetStripHttp(options & 1);
    twitter.Plugin->Config().SetStripNonAscii(options & 2);
    twitter.Plugin->Config().SetExcludeRetweets(options & 4);
    twitter.Plugin->ReadSearchAnswer(QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size)));

    // Every item the source holds is whole and findable by its ID, with no line break in a field.
    TLiveDataSource& source = *twitter.Source;
    for (int i = 0; i < source.Count(); ++i) {
        TContentItem* item = source.ByIndex(i);
        if (!item || !source.ByID(item->ID()))
            std::abort();
        for (int f = 0; f < item->FieldCount(); ++f)
            if (item->GetFieldByIndex(f)->Value().contains(QChar(10)))
                std::abort();
    }
    if (source.Count() > 200)
        source.ClearAllItems();
    QCoreApplication::sendPostedEvents();
    return 0;
}
