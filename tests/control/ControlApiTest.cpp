// The control API over real sockets on 127.0.0.1: access, broken requests, reads and actions,
// which go through the operator's code into the engine and the as-run log.
#include "content/TListFileSaver.h"
#include "engine/TFitService.h"
#include "moderation/TModerationFilters.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/support/DemoPosts.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <functional>

using namespace controltest;

namespace {

const QList<modtest::TPost> Posts { { "p3", "Mallory", "Third, by Mallory" },
    { "p2", "Alice", "Second, by Alice" }, { "p1", "Bob", "First, by Bob" } };

} // namespace

class ControlApi : public ControlFixture { };

TEST_F(ControlApi, AccessNeedsTheTokenAndRepeatedFailuresAreSlowedDown)
{
    THttpClient client(Port());
    THttpAnswer missing = client.Send("GET", "/api/v1/sources", {});
    EXPECT_EQ(missing.Status, 401);
    EXPECT_EQ(missing.Header("content-type"), "application/problem+json");
    EXPECT_EQ(missing.Json().value("status").toInt(), 401);
    EXPECT_TRUE(missing.Header("www-authenticate").startsWith("Bearer"));
    EXPECT_EQ(client.Send("GET", "/api/v1/sources", Token + "x").Status, 401);
    EXPECT_EQ(client.Send("GET", "/api/v1/sources", Token).Status, 200);
    // The page itself holds nothing secret and loads without a token.
    EXPECT_EQ(client.Send("GET", "/", {}).Status, 200);

    for (int i = 0; i < TAuthThrottle::FreeFailures + 1; ++i)
        EXPECT_EQ(client.Send("GET", "/api/v1/sources", "wrong").Status, 401);
    QElapsedTimer held;
    held.start();
    client.Write(THttpClient::Request("GET", "/api/v1/sources", Token));
    // While that request waits, the address gets no second one in on another connection.
    THttpClient parallel(Port());
    const THttpAnswer busy = parallel.Send("GET", "/api/v1/sources", "guess");
    EXPECT_EQ(busy.Status, 429);
    EXPECT_FALSE(busy.Header("retry-after").isEmpty());
    EXPECT_EQ(client.Receive().Status, 200) << "the right token still gets in";
    EXPECT_GE(held.elapsed(), 2 * TAuthThrottle::FirstDelayMs - 50) << "but only after the wait";
    // A success starts the address afresh: requests in parallel are answered again.
    client.Write(THttpClient::Request("GET", "/api/v1/program", Token));
    EXPECT_EQ(parallel.Send("GET", "/api/v1/program", Token).Status, 200);
    EXPECT_EQ(client.Receive().Status, 200);
}

TEST_F(ControlApi, WithoutATokenOnlyLoopbackIsServedAndOnlyToItself)
{
    Control.reset();
    TControlApiSettings open;
    open.Enabled = true;
    open.Port = 0;
    open.BindAddress = QStringLiteral("0.0.0.0");
    TControlServer server(*Host, Moderation.get());
    QString error;
    EXPECT_FALSE(server.Start(open, error));
    EXPECT_TRUE(error.contains("only with an access token")) << error.toStdString();
    EXPECT_FALSE(server.IsListening());

    open.BindAddress = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(server.Start(open, error)) << error.toStdString();
    THttpClient client(server.Port());
    EXPECT_EQ(client.Send("GET", "/api/v1/sources", {}).Status, 200);
    // A page elsewhere whose name was pointed here, or one that posts across origins, is refused.
    EXPECT_EQ(client.SendRaw("GET /api/v1/sources HTTP/1.1\r\nHost: evil.example:80\r\n\r\n").Status, 403);
    EXPECT_EQ(client.Send("POST", "/api/v1/gpi", {}, {}, "Origin: http://evil.example\r\n").Status, 403);
}

TEST_F(ControlApi, WithTheStationsCertificateItSpeaksOnlyHttps)
{
    const QString fixtures = QStringLiteral(GV_NETWORK_FIXTURES "/");
    Settings.CertificateFile = fixtures + "tls-server.pem";
    Settings.KeyFile = fixtures + "tls-missing.key";
    QString error;
    EXPECT_FALSE(Control->Start(Settings, error)) << "a key that cannot be read";
    EXPECT_FALSE(error.isEmpty());
    Settings.KeyFile = fixtures + "tls-server.key";
    ASSERT_TRUE(Control->Start(Settings, error)) << error.toStdString();

    const QList<QSslCertificate> authority = QSslCertificate::fromPath(fixtures + "tls-ca.pem");
    THttpClient secure(Port(), authority);
    ASSERT_TRUE(secure.Encrypted());
    EXPECT_EQ(secure.Send("GET", "/api/v1/sources", Token).Status, 200);
    // The events too.
    QWebSocket events;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(authority);
    events.setSslConfiguration(tls);
    QString first;
    QObject::connect(
        &events, &QWebSocket::textMessageReceived, [&first](const QString& Text) { first = Text; });
    QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/v1/events").arg(Port())));
    request.setRawHeader("Authorization", "Bearer " + Token);
    events.open(request);
    EXPECT_TRUE(gvtest::WaitUntil([&first] { return first.contains("hello"); }));
    THttpClient plain(Port());
    EXPECT_EQ(plain.Send("GET", "/api/v1/sources", Token, {}, {}).Status, 0) << "no answer in clear";
}

TEST_F(ControlApi, BrokenRequestsGetProblemDocuments)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    const QByteArray auth = "Host: 127.0.0.1\r\nAuthorization: Bearer " + Token + "\r\n";
    const QByteArray json = auth + "Content-Type: application/json\r\n";
    const QByteArray items = SourcePath(*news, "/items").toUtf8();
    struct TCase {
        const char* What;
        QByteArray Raw;
        int Status;
    } cases[] = {
        { "unknown source",
            "GET /api/v1/sources/3f1c9a52-0000-4000-8000-000000000000 HTTP/1.1\r\n" + auth + "\r\n", 404 },
        { "not a source ID", "GET /api/v1/sources/nonsense/items HTTP/1.1\r\n" + auth + "\r\n", 404 },
        { "unknown item", "POST " + items + "/p9/approve HTTP/1.1\r\n" + auth + "\r\n", 404 },
        { "unknown path", "GET /api/v1/nothing HTTP/1.1\r\n" + auth + "\r\n", 404 },
        { "wrong method", "DELETE /api/v1/sources HTTP/1.1\r\n" + auth + "\r\n", 405 },
        { "paging out of range", "GET " + items + "?limit=0 HTTP/1.1\r\n" + auth + "\r\n", 400 },
        { "paging not a number", "GET " + items + "?offset=x HTTP/1.1\r\n" + auth + "\r\n", 400 },
        { "malformed JSON",
            "POST /api/v1/gpi HTTP/1.1\r\n" + json + "Content-Length: 9\r\n\r\n{\"board\":", 400 },
        { "JSON not an object", "POST /api/v1/gpi HTTP/1.1\r\n" + json + "Content-Length: 5\r\n\r\n[1,2]",
            400 },
        { "wrong type",
            "POST /api/v1/gpi HTTP/1.1\r\n" + json
                + "Content-Length: 23\r\n\r\n{\"board\":\"1\",\"pin\":2.5}",
            422 },
        { "missing member",
            "PUT " + SourcePath(*news, "/autoplay").toUtf8() + " HTTP/1.1\r\n" + json
                + "Content-Length: 2\r\n\r\n{}",
            422 },
        { "not JSON",
            "POST /api/v1/gpi HTTP/1.1\r\n" + auth
                + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi",
            415 },
        { "text of a source item",
            "PUT " + items + "/p1/text HTTP/1.1\r\n" + json + "Content-Length: 12\r\n\r\n{\"text\":\"x\"}",
            409 },
    };
    THttpClient client(Port());
    for (const TCase& test : cases) {
        const THttpAnswer answer = client.SendRaw(test.Raw);
        EXPECT_EQ(answer.Status, test.Status) << test.What << ": " << answer.Body.toStdString();
        EXPECT_EQ(answer.Header("content-type"), "application/problem+json") << test.What;
        EXPECT_EQ(answer.Json().value("status").toInt(), test.Status) << test.What;
        EXPECT_FALSE(answer.Json().value("detail").toString().isEmpty()) << test.What;
    }
    EXPECT_TRUE(client.Connected()) << "a problem in the API keeps the connection";

    // Broken HTTP closes the connection after its answer, before a huge body is read.
    struct THttpCase {
        const char* What;
        QByteArray Raw;
        int Status;
    } broken[] = {
        { "huge body", "POST /api/v1/gpi HTTP/1.1\r\n" + json + "Content-Length: 50000000\r\n\r\n{", 413 },
        { "huge head", "GET /api/v1/sources HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n", 431 },
        { "chunked body",
            "POST /api/v1/gpi HTTP/1.1\r\n" + json + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501 },
        { "garbage", "HELLO\r\n\r\n", 400 },
        { "negative length", "POST /api/v1/gpi HTTP/1.1\r\n" + json + "Content-Length: -1\r\n\r\n", 400 },
    };
    for (const THttpCase& test : broken) {
        THttpClient once(Port());
        EXPECT_EQ(once.SendRaw(test.Raw).Status, test.Status) << test.What;
        EXPECT_TRUE(gvtest::WaitUntil([&once] { return !once.Connected(); })) << test.What;
    }
}

TEST_F(ControlApi, ReadsShowSourcesItemsAndTheProgram)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().RequireApproval = true;
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    TPlaylist* show = MakePlaylist(FullScreen, { "a", "b", "c" });
    show->SetName("Show");
    THttpClient client(Port());

    const QJsonArray sources = client.Send("GET", "/api/v1/sources", Token).Json().value("sources").toArray();
    ASSERT_EQ(sources.size(), 2);
    const QJsonObject first = sources[0].toObject();
    EXPECT_EQ(first.value("name").toString(), "News");
    EXPECT_EQ(first.value("kind").toString(), "source");
    EXPECT_EQ(first.value("type").toString(), "Web Feed") << "the feed's type, not the operator's name";
    EXPECT_EQ(first.value("fourcc").toString(), "WEBF");
    EXPECT_EQ(first.value("scene").toString(), "LowerThird");
    EXPECT_EQ(first.value("counts").toObject().value("pending").toInt(), 3);
    EXPECT_TRUE(first.value("health").isObject());
    EXPECT_EQ(sources[1].toObject().value("kind").toString(), "playlist");
    EXPECT_EQ(sources[1].toObject().value("type").toString(), "Playlist");
    EXPECT_TRUE(sources[1].toObject().value("fourcc").isNull());
    EXPECT_TRUE(sources[1].toObject().value("health").isNull());

    // Paging, and the items changed since a counter.
    const QJsonObject page = client.Send("GET", SourcePath(*show, "/items?offset=1&limit=1"), Token).Json();
    EXPECT_EQ(page.value("total").toInt(), 3);
    ASSERT_EQ(page.value("items").toArray().size(), 1);
    EXPECT_EQ(page.value("items")[0].toObject().value("id").toString(), "b");
    EXPECT_EQ(
        page.value("items")[0].toObject().value("fields").toObject().value("text").toString(), "Post b");
    const qint64 counter = page.value("counter").toInteger();
    Moderation->Reject(*show, *show->ByID("c"));
    const QJsonObject changed
        = client.Send("GET", SourcePath(*show, QStringLiteral("/items?since=%1").arg(counter)), Token).Json();
    ASSERT_EQ(changed.value("items").toArray().size(), 1);
    EXPECT_EQ(changed.value("items")[0].toObject().value("id").toString(), "c");
    EXPECT_EQ(changed.value("items")[0].toObject().value("approval").toString(), "rejected");
    EXPECT_GT(changed.value("counter").toInteger(), counter);

    ASSERT_TRUE(show->PlayAndCueNext(show->ByID("a"), TTake()));
    const QJsonArray scenes = client.Send("GET", "/api/v1/program", Token).Json().value("scenes").toArray();
    ASSERT_EQ(scenes.size(), 5);
    const QJsonObject full = scenes[FullScreen].toObject();
    EXPECT_EQ(full.value("onAir").toObject().value("item").toString(), "a");
    EXPECT_EQ(full.value("onAir").toObject().value("takenBy").toString(), "operator");
    EXPECT_EQ(full.value("next")[0].toObject().value("item").toObject().value("id").toString(), "b");
    EXPECT_TRUE(scenes[LowerThird].toObject().value("onAir").isNull());

    const THttpAnswer openapi = client.Send("GET", "/api/v1/openapi.json", Token);
    EXPECT_EQ(openapi.Status, 200);
    EXPECT_EQ(openapi.Json().value("openapi").toString(), "3.1.0");
}

TEST_F(ControlApi, TheAuthorsPictureComesFromTheImageCache)
{
    QImage face(32, 32, QImage::Format_RGB32);
    face.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "PNG");
    Server.Serve("/face.png", png, "image/png");
    const QJsonObject author { { "name", "Ann" }, { "avatar", Server.Url("/face.png").toString() } };
    const QJsonObject feed { { "version", "https://jsonfeed.org/version/1.1" }, { "title", "Newsroom" },
        { "items",
            QJsonArray { QJsonObject {
                { "id", "p1" }, { "content_text", "Hello" }, { "authors", QJsonArray { author } } } } } };
    Server.Serve("/news.json", QJsonDocument(feed).toJson(), "application/feed+json");
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(nettest::Refresh(*news));
    ASSERT_TRUE(gvtest::WaitUntil([news] { return news->ByID("p1") && news->ByID("p1")->IsImageReady(); }));

    THttpClient client(Port());
    EXPECT_TRUE(client.Send("GET", SourcePath(*news, "/items/p1"), Token).Json().value("picture").toBool());
    const THttpAnswer picture = client.Send("GET", SourcePath(*news, "/items/p1/picture"), Token);
    ASSERT_EQ(picture.Status, 200);
    EXPECT_EQ(picture.Header("content-type"), "image/png");
    EXPECT_EQ(QImage::fromData(picture.Body).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(ControlApi, ActionsTakeTheOperatorsPathsAndReachTheEngineAndTheAsRunLog)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().Order = poSequential;
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    THttpClient client(Port());

    news->SetNextItem(news->ByID("p3"));
    const THttpAnswer played = client.Send("POST", SourcePath(*news, "/play"), Token);
    ASSERT_EQ(played.Status, 200) << played.Body.toStdString();
    EXPECT_TRUE(played.Json().value("played").toBool());
    EXPECT_EQ(news->ByID("p3")->Status(), csOnAir);
    EXPECT_TRUE(SceneAt(LowerThird)->Scene()->IsOnline()) << "the engine's scene went online";
    EXPECT_EQ(played.Json().value("next").toString(), "p2");

    EXPECT_EQ(
        client.Send("POST", SourcePath(*news, "/advance"), Token).Json().value("next").toString(), "p1");
    EXPECT_TRUE(client.Send("PUT", SourcePath(*news, "/autoplay"), Token, { { "enabled", true } })
                    .Json()
                    .value("autoplay")
                    .toBool());
    EXPECT_TRUE(news->AutoPlay());
    EXPECT_EQ(client.Send("POST", SourcePath(*news, "/animate-out"), Token).Status, 200);
    EXPECT_FALSE(news->AutoPlay()) << "animate out stops autoplay as the operator's button does";
    Advance(100);
    EXPECT_FALSE(SceneAt(LowerThird)->Scene()->IsOnline());

    // The moderator's decisions.
    EXPECT_EQ(
        client.Send("POST", SourcePath(*news, "/items/p1/reject"), Token).Json().value("approval").toString(),
        "rejected");
    EXPECT_EQ(news->ByID("p1")->Approval(), apRejected);
    EXPECT_EQ(client.Send("POST", SourcePath(*news, "/items/p1/approve"), Token).Status, 200);
    EXPECT_EQ(news->ByID("p1")->Approval(), apApproved);
    EXPECT_EQ(client.Send("POST", SourcePath(*news, "/items/p3/trust-author"), Token)
                  .Json()
                  .value("changed")
                  .toBool(),
        true);
    EXPECT_EQ(client.Send("POST", "/api/v1/authors/blocked", Token, { { "handle", "Bob" } }).Status, 201);
    EXPECT_EQ(news->ByID("p1"), nullptr) << "Bob's post left the source";

    // A virtual GPI input fires the rules of the configuration.
    AddPlayRule(*news, 2, 5);
    news->SetNextItem(news->ByID("p3"));
    const THttpAnswer gpi = client.Send("POST", "/api/v1/gpi", Token, { { "board", 2 }, { "pin", 5 } });
    EXPECT_EQ(gpi.Json().value("rules").toInt(), 1);
    EXPECT_EQ(news->ByID("p3")->Status(), csOnAir);

    // Playlists take new text.
    TPlaylist* show = MakePlaylist(FullScreen, { "a" });
    const THttpAnswer edited
        = client.Send("PUT", SourcePath(*show, "/items/a/text"), Token, { { "text", "New\ntext" } });
    EXPECT_EQ(edited.Json().value("fields").toObject().value("text").toString(), "New text");
    EXPECT_EQ(show->ByID("a")->GetFieldValue("text"), "New text");

    EXPECT_EQ(AsRunLines(),
        QStringList({ "on air p3 control API", "off air p3 control API", "reject p1 control API 127.0.0.1",
            "approve p1 control API 127.0.0.1", "trust p3 control API 127.0.0.1",
            "block  control API 127.0.0.1", "on air p3 control API" }));
}

TEST_F(ControlApi, EachDecisionSaysInTheAsRunLogWhoMadeIt)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    Moderation->SetSeatName("desk-2");
    THttpClient client(Port());
    struct TWay {
        const char* Name;
        std::function<void()> Decide;
        QString Words;
    };
    const QList<TWay> ways {
        // The rundown's keys and menus decide through the moderation with no one named.
        { "rundown", [&] { Moderation->Reject(*news, *news->ByID("p1")); }, "operator desk-2" },
        { "control API",
            [&] {
                EXPECT_EQ(client.Send("POST", SourcePath(*news, "/items/p1/approve"), Token).Status, 200);
            },
            "control API 127.0.0.1" },
        { "moderation page",
            [&] {
                EXPECT_EQ(client
                              .Send("POST", SourcePath(*news, "/items/p2/reject"), Token, {},
                                  "X-Moderation-Page: 1\r\n")
                              .Status,
                    200);
            },
            "control API 127.0.0.1, moderation page" },
    };
    for (const TWay& way : ways) {
        way.Decide();
        const QList<TAsRunEntry> entries = TAsRunLog::ReadDay(QDate::currentDate());
        ASSERT_FALSE(entries.isEmpty()) << way.Name;
        EXPECT_EQ(entries.last().TakenBy, way.Words) << way.Name;
    }
}

TEST_F(ControlApi, APostTheFiltersDroppedIsListedAndReleasedThroughTheApi)
{
    RegisterModerationFilters();
    ModerationFilters()->SetModeration(Moderation.get());
    struct TUnregister {
        ~TUnregister() { UnregisterModerationFilters(); }
    } unregister;
    TFilterSettings global;
    global.BlockList = QStringLiteral("mallory");
    ModerationFilters()->Filter().SetGlobal(global);
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    ASSERT_EQ(news->ByID("p3"), nullptr);

    THttpClient client(Port());
    const QJsonArray posts
        = client.Send("GET", SourcePath(*news, "/filtered"), Token).Json().value("posts").toArray();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].toObject().value("id").toString(), "p3");
    EXPECT_TRUE(posts[0].toObject().value("rule").toString().contains("mallory"));
    const THttpAnswer released = client.Send("POST", SourcePath(*news, "/filtered/p3/release"), Token);
    EXPECT_EQ(released.Status, 200);
    EXPECT_EQ(released.Json().value("id").toString(), "p3");
    EXPECT_NE(news->ByID("p3"), nullptr);
    EXPECT_EQ(client.Send("POST", SourcePath(*news, "/filtered/p3/release"), Token).Status, 404);
    EXPECT_TRUE(AsRunLines().contains("release p3 control API 127.0.0.1"));
}

TEST_F(ControlApi, TheTakeTimeCheckRefusesABlockedAuthorsItemThroughTheApi)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    ASSERT_TRUE(news->PlayAndCueNext(news->ByID("p3"), TTake()));
    // Blocked while on air: the item stays, floated, and may not air again.
    ASSERT_TRUE(Moderation->BlockAuthor({ QString(), "Mallory" }));
    THttpClient client(Port());
    const THttpAnswer refused = client.Send("POST", SourcePath(*news, "/play"), Token, { { "item", "p3" } });
    EXPECT_EQ(refused.Status, 409);
    EXPECT_EQ(refused.Json().value("type").toString(), "urn:gvtallis:problem:take-refused");
    EXPECT_TRUE(refused.Json().value("detail").toString().contains("blocked"));
    EXPECT_EQ(news->ByID("p3")->PlayCount(), 1);
    EXPECT_EQ(news->ByID("p2")->PlayCount(), 0) << "a named item that is refused airs nothing else";
    const QList<TAsRunEntry> entries = TAsRunLog::ReadDay(QDate::currentDate());
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().Event, "refuse");
    EXPECT_EQ(entries.last().TakenBy, "control API");
}

// A remote take cannot be asked "Play anyway?": what does not fit answers 409 with the problem,
// and airs only when the request forces it.
TEST_F(ControlApi, ATakeOfWhatDoesNotFitIsRefusedUnlessForced)
{
    TFitService fit(
        *Host->ItemGates(), Host->EngineLink(), Host->DataSourceManager(), Host->PlaylistManager());
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json",
        QList<modtest::TPost> { { "long", "Ann", gvtest::kLongPost }, { "short", "Bo", "Short" } }));
    TContentItem* item = news->ByID("long");
    ASSERT_TRUE(gvtest::WaitUntil([&] { return item->Fit() && fit.IsCurrent(*news, *item); }, 20000));
    ASSERT_TRUE(item->Fit()->Overflows());
    THttpClient client(Port());
    for (const TFitPolicy policy : { fpAirAnyway, fpSkipAutomatic }) {
        news->Config().FitPolicy = policy;
        const THttpAnswer refused
            = client.Send("POST", SourcePath(*news, "/play"), Token, { { "item", "long" } });
        EXPECT_EQ(refused.Status, 409) << int(policy);
        EXPECT_EQ(refused.Json().value("type").toString(), "urn:gvtallis:problem:take-refused");
        EXPECT_TRUE(refused.Json().value("detail").toString().contains(
            QRegularExpression("does not fit: text needs [5-9] lines, the box holds 4")))
            << refused.Json().value("detail").toString().toStdString();
        EXPECT_EQ(item->PlayCount(), 0);
    }
    const THttpAnswer forced
        = client.Send("POST", SourcePath(*news, "/play"), Token, { { "item", "long" }, { "force", true } });
    EXPECT_EQ(forced.Status, 200) << forced.Body.constData();
    EXPECT_EQ(item->Status(), csOnAir);
}

// A file the disk refuses: each decision holds, and its answer says it is not on disk yet and why.
TEST_F(ControlApi, ADecisionTheDiskRefusesHoldsAndItsAnswerSaysItIsNotSavedYet)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    THttpClient client(Port());
    // A folder where the files must go stops every write, root's too.
    for (const QString& name : { TApprovalStore::FileName(), TAuthorList::FileName() })
        ASSERT_TRUE(QDir().mkpath(name + "/kept"));

    const THttpAnswer rejected = client.Send("POST", SourcePath(*news, "/items/p1/reject"), Token);
    ASSERT_EQ(rejected.Status, 200);
    EXPECT_EQ(news->ByID("p1")->Approval(), apRejected) << "the decision holds";
    EXPECT_FALSE(rejected.Json().value("saved").toBool(true));
    EXPECT_FALSE(rejected.Json().value("saveError").toString().isEmpty()) << rejected.Body.toStdString();

    // The author list is written in the background: the first answer cannot know the disk's word yet.
    const THttpAnswer first = client.Send("POST", "/api/v1/authors/blocked", Token, { { "handle", "eve" } });
    ASSERT_EQ(first.Status, 201);
    EXPECT_FALSE(first.Json().value("saved").toBool(true));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !Moderation->Authors().Saver().LastError().isEmpty(); }));
    const THttpAnswer blocked
        = client.Send("POST", "/api/v1/authors/blocked", Token, { { "handle", "Bob" } });
    ASSERT_EQ(blocked.Status, 201);
    EXPECT_FALSE(blocked.Json().value("saved").toBool(true));
    EXPECT_TRUE(blocked.Json().value("saveError").toString().contains("directory"))
        << blocked.Body.toStdString();

    for (const QString& name : { TApprovalStore::FileName(), TAuthorList::FileName() })
        ASSERT_TRUE(QDir(name).removeRecursively());
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !Moderation->Approvals().Saver().Pending(); }, 30000));
    const THttpAnswer approved = client.Send("POST", SourcePath(*news, "/items/p2/approve"), Token);
    EXPECT_TRUE(approved.Json().value("saved").toBool(false)) << approved.Body.toStdString();
    EXPECT_FALSE(approved.Json().contains("saveError"));
    TApprovalStore written;
    written.Load();
    EXPECT_EQ(written.Decision("p1"), apRejected);
    EXPECT_EQ(written.Decision("p2"), apApproved);
}
