// Feeds arbitrary bodies to the five polling-feed readers, each into its own live data source,
// with every cleaning option on for odd inputs. Items accumulate across inputs (as they would over
// a day of polling) until a source holds many, then the source is cleared through the rundown's
// clear, which also resets the Brisquel mirror.
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "feeds/Brisquel/TBrisquelSource.h"
#include "feeds/TFeedSource.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct TFeeds {
    std::unique_ptr<QCoreApplication> App;
    // Data sources need the process host, as in the program.
    std::unique_ptr<gvtest::TempAppFolder> Home;
    std::unique_ptr<gvtest::TTestHost> Host;
    std::vector<std::unique_ptr<TLiveDataSource>> Sources;

    TFeeds()
    {
        static int argc = 1;
        static char name[] = "fuzz_feeds";
        static char* argv[] = { name, nullptr };
        App = std::make_unique<QCoreApplication>(argc, argv);
        Home = std::make_unique<gvtest::TempAppFolder>();
        Host = std::make_unique<gvtest::TTestHost>();
        TDataSourceFactories factories(gsHost()->DataSourceManager());
        for (const char* code : { "MASS", "ARKT", "NEVN", "WAYI", "BRSQ" }) {
            char fourCC[5] = { code[0], code[1], code[2], code[3], 0 };
            Sources.emplace_back(factories.ByUID(FourCCToUID(fourCC))->CreateDataSource());
            Sources.back()->Config().MaxItems = 50;
        }
    }
};

TFeeds& Feeds()
{
    static TFeeds feeds;
    return feeds;
}

// Every item the source holds is whole and findable by its ID.
void CheckSource(TLiveDataSource& Source)
{
    for (int i = 0; i < Source.Count(); ++i) {
        TContentItem* item = Source.ByIndex(i);
        if (!item || !Source.ByID(item->ID()))
            std::abort();
        for (int f = 0; f < item->FieldCount(); ++f)
            if (item->GetFieldByIndex(f)->Value().contains(QChar(10)))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TFeeds& feeds = Feeds();
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    for (auto& source : feeds.Sources) {
        auto* plugin = dynamic_cast<TFeedSource*>(source->Source.get());
        plugin->Config().SetStripHttp(Size % 2 == 0);
        plugin->Config().SetStripNonAscii(Size % 3 == 0);
        plugin->ReadData(body);
        // A second reading of the same body must merge, never grow the source.
        const int count = source->Count();
        plugin->ReadData(body);
        if (source->Count() != count && !source->SupportsMaxItems())
            std::abort();
        CheckSource(*source);
        if (source->Count() > 200)
            source->ClearAllItems();
    }
    // The data sources queue view notifications for the main loop; deliver them as it would.
    QCoreApplication::sendPostedEvents();
    return 0;
}
