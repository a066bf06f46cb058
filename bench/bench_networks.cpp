// The network feeds with a 100-post answer of each format: posts per second through reading and
// merging into a data source, and the longest main-thread stall of a whole refresh from a local
// server (the reading runs on a worker; the main thread only merges).
#include "app/TgsHost.h"
#include "bench/MainThreadStall.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "networks/NetworkFeeds.h"
#include "networks/TNetworkSource.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestHttpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

constexpr int Posts = 100;
gvtest::TestHttpServer* GServer = nullptr;
gvtest::TempAppFolder* GFolder = nullptr;

QString Words(int I)
{
    return QStringLiteral(
        "Post %1 about tonight's show at the harbour, with some more words to make it a post")
        .arg(I);
}

QByteArray Rss()
{
    QByteArray body
        = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
          "<channel><title>Bench</title><image><url>https://pics.example/logo.png</url></image>";
    for (int i = 0; i < Posts; ++i)
        body += "<item><title>" + Words(i).toUtf8() + "</title><link>https://news.example/"
            + QByteArray::number(i) + "</link><guid>https://news.example/" + QByteArray::number(i)
            + "</guid><pubDate>Tue, 03 Jun 2003 09:39:21 GMT</pubDate><author>desk@news.example "
              "(Desk)</author>"
              "<media:content url=\"https://pics.example/"
            + QByteArray::number(i) + ".jpg\" medium=\"image\"/></item>";
    return body + "</channel></rss>";
}

QByteArray Atom()
{
    QByteArray body
        = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Bench</title>"
          "<icon>https://pics.example/icon.png</icon>";
    for (int i = 0; i < Posts; ++i)
        body += "<entry><id>tag:news.example,2024:" + QByteArray::number(i) + "</id><title>"
            + Words(i).toUtf8() + "</title><link href=\"https://news.example/" + QByteArray::number(i)
            + "\"/><published>2024-10-16T18:00:00Z</published><author><name>Desk</name></author>"
              "<link rel=\"enclosure\" type=\"image/jpeg\" href=\"https://pics.example/"
            + QByteArray::number(i) + ".jpg\"/></entry>";
    return body + "</feed>";
}

QByteArray JsonFeed()
{
    QJsonArray items;
    for (int i = 0; i < Posts; ++i)
        items.append(QJsonObject { { "id", QString::number(i) }, { "title", Words(i) },
            { "url", QStringLiteral("https://news.example/%1").arg(i) },
            { "image", QStringLiteral("https://pics.example/%1.jpg").arg(i) },
            { "date_published", "2024-10-16T18:00:00Z" },
            { "authors",
                QJsonArray {
                    QJsonObject { { "name", "Desk" }, { "avatar", "https://pics.example/a.png" } } } } });
    return QJsonDocument(QJsonObject { { "version", "https://jsonfeed.org/version/1.1" },
                             { "title", "Bench" }, { "items", items } })
        .toJson(QJsonDocument::Compact);
}

QJsonObject MastodonStatus(int I)
{
    return QJsonObject { { "id", QString::number(103270115826048975LL - I) },
        { "created_at", "2019-12-08T03:48:33.901Z" }, { "sensitive", false }, { "spoiler_text", "" },
        { "visibility", "public" },
        { "uri", QStringLiteral("https://mastodon.example/users/a/statuses/%1").arg(I) },
        { "url", QStringLiteral("https://mastodon.example/@a/%1").arg(I) },
        { "content",
            QStringLiteral(
                "<p>%1 <a href=\"https://news.example/x\" rel=\"nofollow\"><span class=\"invisible\">"
                "https://</span><span class=\"\">news.example/x</span><span class=\"invisible\">"
                "</span></a></p>")
                .arg(Words(I)) },
        { "reblog", QJsonValue::Null },
        { "account",
            QJsonObject { { "id", "1" }, { "username", "desk" }, { "acct", "desk" },
                { "display_name", "Desk" }, { "avatar_static", "https://pics.example/a.png" } } },
        { "media_attachments",
            QJsonArray { QJsonObject { { "id", "1" }, { "type", "image" },
                { "url", QStringLiteral("https://pics.example/%1.jpg").arg(I) },
                { "preview_url", "https://pics.example/small.jpg" } } } } };
}

QByteArray Mastodon()
{
    QJsonArray statuses;
    for (int i = 0; i < Posts; ++i)
        statuses.append(MastodonStatus(i));
    return QJsonDocument(statuses).toJson(QJsonDocument::Compact);
}

QByteArray Bluesky()
{
    QJsonArray posts;
    for (int i = 0; i < Posts; ++i)
        posts.append(QJsonObject {
            { "uri", QStringLiteral("at://did:plc:abc/app.bsky.feed.post/3l%1").arg(i) }, { "cid", "bafy" },
            { "author",
                QJsonObject { { "did", "did:plc:abc" }, { "handle", "desk.example" },
                    { "displayName", "Desk" }, { "avatar", "https://cdn.example/a.jpg" },
                    { "labels", QJsonArray() } } },
            { "record",
                QJsonObject { { "$type", "app.bsky.feed.post" }, { "text", Words(i) },
                    { "createdAt", "2024-10-16T18:03:12.000Z" } } },
            { "embed",
                QJsonObject { { "$type", "app.bsky.embed.images#view" },
                    { "images",
                        QJsonArray { QJsonObject { { "thumb", "https://cdn.example/t.jpg" },
                            { "fullsize", QStringLiteral("https://cdn.example/%1.jpg").arg(i) } } } } } },
            { "indexedAt", "2024-10-16T18:03:13.102Z" }, { "labels", QJsonArray() } });
    return QJsonDocument(QJsonObject { { "posts", posts } }).toJson(QJsonDocument::Compact);
}

QByteArray X()
{
    QJsonArray data;
    for (int i = 0; i < Posts; ++i)
        data.append(QJsonObject { { "id", QString::number(1460323737035677698LL - i) }, { "text", Words(i) },
            { "author_id", "2244994945" }, { "created_at", "2021-11-15T19:08:05.000Z" },
            { "attachments", QJsonObject { { "media_keys", QJsonArray { "3_1" } } } } });
    const QJsonObject includes {
        { "users",
            QJsonArray { QJsonObject { { "id", "2244994945" }, { "name", "Developers" },
                { "username", "XDevelopers" }, { "location", "Harbour City" },
                { "profile_image_url", "https://pbs.example/p/W2_normal.jpg" } } } },
        { "media",
            QJsonArray { QJsonObject {
                { "media_key", "3_1" }, { "type", "photo" }, { "url", "https://pbs.example/m.jpg" } } } }
    };
    return QJsonDocument(QJsonObject { { "data", data }, { "includes", includes },
                             { "meta", QJsonObject { { "newest_id", "1460323737035677698" } } } })
        .toJson(QJsonDocument::Compact);
}

QByteArray Csv()
{
    QByteArray body = "id,name,screenname,text,avatar,attachment\r\n";
    for (int i = 0; i < Posts; ++i)
        body += "m" + QByteArray::number(i) + ",Desk,@desk,\"" + Words(i).toUtf8()
            + ", with a comma\",https://pics.example/a.png,pictures/" + QByteArray::number(i) + ".jpg\r\n";
    return body;
}

struct TFormat {
    const char* Name;
    const char* FourCC;
    QByteArray (*Answer)();
};
const TFormat Formats[] = { { "rss", "WEBF", Rss }, { "atom", "WEBF", Atom },
    { "jsonfeed", "WEBF", JsonFeed }, { "mastodon", "MSTD", Mastodon }, { "bluesky", "BSKY", Bluesky },
    { "x", "XAPI", X }, { "csv", "LOCF", Csv } };

std::unique_ptr<TLiveDataSource> MakeSource(const TFormat& Format)
{
    TDataSourceFactories factories(gsHost()->DataSourceManager());
    char code[5] = { Format.FourCC[0], Format.FourCC[1], Format.FourCC[2], Format.FourCC[3], 0 };
    std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID(code))->CreateDataSource());
    source->Config().MaxItems = 300;
    // The CSV names its pictures beside the file.
    if (QByteArray(Format.FourCC) == "LOCF") {
        GFolder->WriteFile(QStringLiteral("posts.csv"), Format.Answer());
        dynamic_cast<TNetworkSource*>(source->Source.get())
            ->Config()
            .SetURL(GFolder->FilePath(QStringLiteral("posts.csv")));
    }
    return source;
}

// Reading and merging on the calling thread: what one refresh costs in all.
void BM_ReadAndMerge(benchmark::State& state)
{
    const TFormat& format = Formats[state.range(0)];
    auto source = MakeSource(format);
    auto* plugin = dynamic_cast<TNetworkSource*>(source->Source.get());
    const QByteArray answer = format.Answer();
    for (auto _ : state)
        plugin->ReadData(answer);
    if (source->Count() != Posts)
        state.SkipWithError("the answer did not give every post");
    state.counters["posts/s"]
        = benchmark::Counter(double(Posts), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(format.Name);
}

// A whole refresh from the local server (the CSV from a file): the longest main-thread event.
void BM_RefreshStall(benchmark::State& state)
{
    const TFormat& format = Formats[state.range(0)];
    auto source = MakeSource(format);
    auto* plugin = dynamic_cast<TNetworkSource*>(source->Source.get());
    if (QByteArray(format.FourCC) != "LOCF") {
        // A web feed is its address; a service's request goes to its own path under the server.
        const bool webFeed = QByteArray(format.FourCC) == "WEBF";
        plugin->Config().SetURL(
            GServer->Url(webFeed ? QStringLiteral("/") + QString::fromLatin1(format.Name) : QString())
                .toString());
        plugin->SetSetting(QStringLiteral("tag"), QString::fromLatin1(format.Name));
        // A service that needs a credential asks nothing without one.
        plugin->SetSecret(QStringLiteral("token"), QStringLiteral("bench-token"));
        GServer->Serve(QUrl(plugin->RequestURL()).path(), format.Answer(), "application/json");
    }
    auto* watch = static_cast<TStallWatch*>(QCoreApplication::instance());
    double worstMs = 0;
    for (auto _ : state) {
        source->ClearAllItems();
        watch->Reset();
        source->RefreshData();
        QDeadlineTimer deadline(60000);
        while ((plugin->Busy() || source->Count() < Posts) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        worstMs = std::max(worstMs, double(watch->LongestNs()) / 1e6);
        if (source->Count() != Posts)
            break;
    }
    if (source->Count() != Posts)
        state.SkipWithError("the refresh did not give every post");
    state.counters["stall_ms"] = worstMs;
    state.SetLabel(format.Name);
}

} // namespace

BENCHMARK(BM_ReadAndMerge)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshStall)->DenseRange(0, 6)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    TStallWatch app(argc, argv);
    gvtest::TempAppFolder folder;
    // Data sources read their defaults from the host's configuration.
    gvtest::TTestHost host;
    gvtest::TestHttpServer server;
    GServer = &server;
    GFolder = &folder;
    RegisterNetworkFeeds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
