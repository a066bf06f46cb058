// The program output page in headless chromium against the running program: it draws what the
// engine renders, frame for frame, follows takes, joins animations in their middle, comes back
// after a restart and admits only the output key.
#include "api/output/TOutputService.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/HeadlessBrowser.h"
#include "tests/control/OutputCompare.h"

#include <QJsonArray>
#include <QPainter>

using namespace controltest;

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

} // namespace

class OutputPage : public ControlFixture {
protected:
    static void SetUpTestSuite() { Browser = std::make_unique<THeadlessBrowser>(Width, Height); }
    static void TearDownTestSuite() { Browser.reset(); }
    void SetUp() override
    {
        ControlFixture::SetUp();
        OutputKey = TAccessToken::Generate();
        TAccessToken::Store(OutputKey, Settings.OutputKeyHash, Settings.OutputKeySalt);
        QString error;
        ASSERT_TRUE(Control->Start(Settings, error)) << error.toStdString();
    }

    gvPtr<IgvScene> Scene(const QString& Name)
    {
        gvPtr<IgvScene> scene;
        Host->EngineLink()->Project()->GetSceneByName(Name, scene, true);
        return scene;
    }
    QJsonObject Described()
    {
        return QJsonDocument::fromJson(
            Host->EngineLink()->Engine()->QueryOutputDescription()->DescribeOutput())
            .object();
    }
    // Opens the page and waits until it shows the engine's current frame with every picture.
    bool Open(const QString& Query) { return Open(Query, KeyFragment()); }
    bool Open(const QString& Query, const QString& Fragment)
    {
        // The viewport of a browser source: the frame's size, whatever the window's frame takes.
        Browser->Command("Emulation.setDeviceMetricsOverride",
            { { "width", Width }, { "height", Height }, { "deviceScaleFactor", 1 }, { "mobile", false } });
        // From a blank page, so that a new fragment loads the page anew.
        Browser->Navigate("about:blank");
        Browser->Navigate(QStringLiteral("http://127.0.0.1:%1/output%2%3").arg(Port()).arg(Query, Fragment));
        return Browser->WaitFor("window.gvOutput !== undefined && (gvOutput.connected || gvOutput.refused)");
    }
    bool ShowsEngineFrame()
    {
        const qint64 frame = Control->Output().LastFrameSent();
        return Browser->WaitFor(
            QStringLiteral("gvOutput.drawnFrame === %1 && gvOutput.pending === 0").arg(frame));
    }
    QImage PageImage()
    {
        // Wait for the pictures a frame asked for to be drawn too.
        Browser->Evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");
        return QImage::fromData(Browser->Screenshot()).convertToFormat(QImage::Format_ARGB32);
    }

    QString KeyFragment() const { return QStringLiteral("#key=") + OutputKey; }

    QString OutputKey;
    static std::unique_ptr<THeadlessBrowser> Browser;
};

std::unique_ptr<THeadlessBrowser> OutputPage::Browser;

TEST_F(OutputPage, DrawsEachDemoSceneAsTheEngineRendersIt)
{
    ASSERT_TRUE(Browser->Ready()) << "chromium did not start";
    ASSERT_TRUE(Open("?background=black"));
    for (const TOutputCase& test : OutputCases()) {
        SCOPED_TRACE(test.Label.toStdString());
        gvPtr<IgvScene> scene = Scene(test.Scene);
        ASSERT_TRUE(scene);
        test.Play(*this->Host->EngineLink(), scene, Clock);
        ASSERT_EQ(Described().value("scenes").toArray().size(), 1) << "one scene on air";
        ASSERT_TRUE(ShowsEngineFrame());
        if (test.Label == u"LowerThird after a Change") {
            // The long post as the engine cut it: the lines the box holds, the last one ending in
            // "…", and the page drew exactly those lines.
            const QJsonArray lines
                = QJsonDocument::fromJson(Browser
                                              ->Evaluate("JSON.stringify(gvOutput.output.scenes[0].items."
                                                         "find(i => i.name === 'text1A').lines)")
                                              .toString()
                                              .toUtf8())
                      .array();
            TgvTextFit fit;
            ASSERT_TRUE(Host->EngineLink()->TextMeasure()->MeasureText(
                "LowerThird", "text1A", outputcase::LongPost, fit));
            ASSERT_EQ(lines.size(), fit.LinesAvailable);
            EXPECT_TRUE(lines.last().toArray().at(2).toString().endsWith(QChar(0x2026)))
                << QJsonDocument(lines).toJson().toStdString();
            EXPECT_TRUE(outputcase::LongPost.startsWith(lines.first().toArray().at(2).toString()));
        }
        const QImage page = PageImage();
        ASSERT_EQ(page.size(), QSize(Width, Height));
        const QImage engine = Clock->RenderOutput(Width, Height);
        const TOutputDifference difference = CompareOutput(page, engine);
        if (const QByteArray folder = qgetenv("GV_OUTPUT_DIFF_DIR"); !folder.isEmpty()) {
            const QString name = QString(test.Label).replace(' ', '_');
            page.save(QString::fromLocal8Bit(folder) + "/" + name + "_page.png");
            engine.save(QString::fromLocal8Bit(folder) + "/" + name + "_engine.png");
        }
        RecordProperty(test.Label.toStdString(), difference.Text().toStdString());
        // Antialiasing of glyph edges and curves differs between the two renderers; the share of
        // clearly different pixels stays small when every box, line and picture sits right.
        EXPECT_LT(difference.MeanAbsolute, 3.0) << difference.Text().toStdString();
        EXPECT_LT(difference.ShareOver16, 0.04) << difference.Text().toStdString();
        scene->SetOffline(0);
        Advance(1);
    }
}

TEST_F(OutputPage, ATakeReachesThePageAndAPageOpenedMidAnimationJoinsIt)
{
    ASSERT_TRUE(Browser->Ready()) << "chromium did not start";
    ASSERT_TRUE(Open("?scene=LowerThird&background=black"));
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", { { "p1", "Alice", "Harbour lights tonight, by Alice" } }));
    ASSERT_TRUE(news->PlayAndCueNext(news->ByID("p1"), TTake()));
    Advance(20);
    EXPECT_TRUE(Browser->WaitFor("gvOutput.output.scenes.some(s => s.name === 'LowerThird' && "
                                 "s.items.some(i => i.kind === 'text' && "
                                 "i.lines.some(l => l[2].includes('Harbour lights tonight'))))"))
        << "the taken post is on the page";
    EXPECT_TRUE(Browser->WaitFor("'LowerThird' in gvOutput.onAirSince"));

    // A page that opens in the middle of a Change draws the frame the engine is at, not its start.
    ASSERT_TRUE(Feed(*news, "/news.json",
        { { "p2", "Bob", "Second, by Bob" }, { "p1", "Alice", "Harbour lights tonight, by Alice" } }));
    Advance(20);
    ASSERT_TRUE(news->PlayAndCueNext(news->ByID("p2"), TTake()));
    Advance(11);
    ASSERT_TRUE(Open("?scene=LowerThird&background=black"));
    ASSERT_TRUE(ShowsEngineFrame());
    const TOutputDifference difference = CompareOutput(PageImage(), Clock->RenderOutput(Width, Height));
    EXPECT_LT(difference.ShareOver16, 0.04) << difference.Text().toStdString();
    EXPECT_EQ(Browser->Evaluate("gvOutput.drawnFrame").toInteger(), Clock->GetFrameCount());
}

TEST_F(OutputPage, KeepsWhatIsOnAirWhileTheProgramIsGoneAndResynchronisesAfterARestart)
{
    ASSERT_TRUE(Browser->Ready()) << "chromium did not start";
    gvPtr<IgvScene> bug = Scene("Bug");
    outputcase::PlayIn(*Host->EngineLink(), bug);
    Advance(16);
    ASSERT_TRUE(Open(""));
    ASSERT_TRUE(Browser->WaitFor("gvOutput.output && gvOutput.output.scenes.length === 1"));
    const QString instance = Browser->Evaluate("gvOutput.instance").toString();

    // The program goes away: the page keeps the bug on air and keeps trying.
    Settings.Port = Port();
    Control.reset();
    ASSERT_TRUE(Browser->WaitFor("!gvOutput.connected"));
    bug->SetOffline(0);
    Advance(1);
    EXPECT_EQ(Browser->Evaluate("gvOutput.output.scenes.length").toInt(), 1)
        << "nothing goes blank meanwhile";

    // Back with another instance: the page draws the state now, with the bug gone.
    Control = std::make_unique<TControlServer>(*Host, Moderation.get());
    QString error;
    ASSERT_TRUE(Control->Start(Settings, error)) << error.toStdString();
    EXPECT_TRUE(Browser->WaitFor("gvOutput.connected && gvOutput.output.scenes.length === 0", 30000));
    EXPECT_NE(Browser->Evaluate("gvOutput.instance").toString(), instance);
}

TEST_F(OutputPage, OnlyTheOutputKeyOpensTheOutputAndWrongKeysAreThrottled)
{
    ASSERT_TRUE(Browser->Ready()) << "chromium did not start";
    gvPtr<IgvScene> lower = Scene("LowerThird");
    outputcase::PlayIn(*Host->EngineLink(), lower);
    Advance(30);
    ASSERT_TRUE(Open("", KeyFragment()));
    ASSERT_TRUE(ShowsEngineFrame());
    EXPECT_TRUE(Browser->WaitFor("[...document.fonts].some(f => f.family.includes('DejaVu Sans') && "
                                 "f.weight === '700' && f.status === 'loaded')"));
    EXPECT_EQ(Control->Output().WatchersPerScene().value(QString()), 1);
    QString picture;
    for (const QJsonValue item : Described().value("scenes")[0].toObject().value("items").toArray())
        if (item.toObject().value("kind").toString() == u"image")
            picture = item.toObject().value("picture").toString();
    ASSERT_FALSE(picture.isEmpty());

    // A wrong key: the page is refused and shows nothing.
    Open("", "#key=wrong");
    EXPECT_TRUE(Browser->WaitFor("gvOutput.refused"));
    EXPECT_TRUE(Browser->Evaluate("gvOutput.output === null").toBool());

    THttpClient client(Port());
    const QString path = QStringLiteral("/output/picture/") + picture;
    EXPECT_EQ(client.Send("GET", path, OutputKey.toLatin1()).Status, 200);
    EXPECT_EQ(client.Send("GET", "/api/v1/sources", OutputKey.toLatin1()).Status, 401)
        << "the output key reads the output and nothing else";
    // The faces the engine draws in come from the program, the page's own for its texts.
    const THttpAnswer fonts = client.Send("GET", "/output/fonts", OutputKey.toLatin1());
    ASSERT_EQ(fonts.Status, 200);
    const QJsonArray faces = QJsonDocument::fromJson(fonts.Body).array();
    ASSERT_FALSE(faces.isEmpty());
    EXPECT_EQ(faces[0].toObject().value("family").toString(), "DejaVu Sans");
    const THttpAnswer face = client.Send(
        "GET", "/output/font/" + faces[0].toObject().value("id").toString(), OutputKey.toLatin1());
    EXPECT_EQ(face.Status, 200);
    EXPECT_TRUE(face.Body.startsWith(QByteArray("\0\1\0\0", 4))) << "a TrueType file";
    EXPECT_EQ(client.Send("GET", "/output/font/999", OutputKey.toLatin1()).Status, 404);
    EXPECT_EQ(client.Send("GET", "/output/picture/999999", OutputKey.toLatin1()).Status, 404)
        << "a picture the engine does not hold";
    for (int i = 0; i < TAuthThrottle::FreeFailures + 1; ++i)
        EXPECT_EQ(client.Send("GET", path, "wrong").Status, 401);
    // Slowed down now: a request is held back, and a second one meanwhile is turned away.
    THttpClient held(Port()), second(Port());
    held.Write(THttpClient::Request("GET", path, OutputKey.toLatin1()));
    EXPECT_EQ(second.Send("GET", path, OutputKey.toLatin1()).Status, 429);
    EXPECT_EQ(held.Receive().Status, 200);
}

TEST_F(OutputPage, WithoutATokenLoopbackNeedsNoKey)
{
    ASSERT_TRUE(Browser->Ready()) << "chromium did not start";
    Settings.TokenHash.clear();
    Settings.TokenSalt.clear();
    QString error;
    ASSERT_TRUE(Control->Start(Settings, error)) << error.toStdString();
    ASSERT_TRUE(Open("?scene=Bug", QString()));
    EXPECT_TRUE(Browser->WaitFor("gvOutput.output !== null"));
}

// With GV_SCREENS_DIR set: the page over a test card in the middle of each demo scene's In, beside
// the engine's own render of that frame, for the documentation.
TEST_F(OutputPage, ShootsThePageBesideTheEngine)
{
    const QByteArray folder = qgetenv("GV_SCREENS_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "GV_SCREENS_DIR is not set";
    ASSERT_TRUE(Browser->Ready()) << "chromium did not start";
    ASSERT_TRUE(Open("?background=testcard"));
    for (const TOutputCase& test : OutputCases()) {
        if (!test.Label.endsWith(u"middle of In"))
            continue;
        gvPtr<IgvScene> scene = Scene(test.Scene);
        test.Play(*Host->EngineLink(), scene, Clock);
        ASSERT_TRUE(ShowsEngineFrame());
        QImage sheet(Width, Height / 2 + 40, QImage::Format_RGB32);
        sheet.fill(QColor(32, 32, 32));
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 40, Width / 2, Height / 2), PageImage());
        painter.drawImage(QRect(Width / 2, 40, Width / 2, Height / 2), Clock->RenderOutput(Width, Height));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        painter.drawText(QRect(0, 0, Width / 2, 40), Qt::AlignCenter,
            QStringLiteral("/output?background=testcard (headless Chromium)"));
        painter.drawText(QRect(Width / 2, 0, Width / 2, 40), Qt::AlignCenter,
            QStringLiteral("The engine's render of the same frame"));
        painter.end();
        EXPECT_TRUE(
            sheet.save(QStringLiteral("%1/output-%2.png").arg(QString::fromLocal8Bit(folder), test.Scene)));
        scene->SetOffline(0);
        Advance(1);
    }
}

// Without chromium: what a hostile or broken page can do to the output's socket.
TEST_F(OutputPage, GarbageAndTwoHundredPagesAtOnceLeaveTheShowRunning)
{
    const QUrl live(QStringLiteral("ws://127.0.0.1:%1/output/live").arg(Port()));
    // Garbage instead of the key: closed as a policy violation, and nothing is sent to it.
    QWebSocket garbage;
    QList<QByteArray> received;
    QObject::connect(
        &garbage, &QWebSocket::binaryMessageReceived, [&](const QByteArray& M) { received << M; });
    garbage.open(live);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return garbage.state() == QAbstractSocket::ConnectedState; }));
    garbage.sendTextMessage("\x01{not json at all");
    EXPECT_TRUE(gvtest::WaitUntil([&] { return garbage.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(garbage.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(received.isEmpty());

    // A page past its key that keeps sending is not listened to, and keeps its frames.
    QWebSocket chatty;
    int frames = 0;
    QObject::connect(&chatty, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) { ++frames; });
    QObject::connect(&chatty, &QWebSocket::connected, [&] {
        chatty.sendTextMessage(
            QJsonDocument(QJsonObject { { "type", "auth" }, { "key", OutputKey } }).toJson());
    });
    chatty.open(live);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return frames == 1; }));
    chatty.sendTextMessage("{\"type\":\"auth\",\"key\":\"wrong\"}");
    chatty.sendTextMessage("\x02 garbage");
    outputcase::PlayIn(*Host->EngineLink(), Scene("Bug"));
    Advance(2);
    EXPECT_TRUE(gvtest::WaitUntil([&] { return frames >= 3; }));
    // One that floods it with a large message is closed.
    chatty.sendTextMessage(QString(100000, QLatin1Char('x')));
    EXPECT_TRUE(gvtest::WaitUntil([&] { return chatty.state() == QAbstractSocket::UnconnectedState; }));

    // 200 pages at once from one address: its cap holds, the rest are refused, the server goes on
    // answering. (They present no key, so all would be closed once the wait for it is over.)
    std::vector<std::unique_ptr<QWebSocket>> pages;
    for (int i = 0; i < 200; ++i) {
        pages.push_back(std::make_unique<QWebSocket>());
        pages.back()->open(live);
    }
    const auto count = [&](QAbstractSocket::SocketState State) {
        return std::count_if(
            pages.begin(), pages.end(), [State](const auto& Page) { return Page->state() == State; });
    };
    EXPECT_TRUE(gvtest::WaitUntil(
        [&] {
            return count(QAbstractSocket::ConnectedState) == TControlServer::MaxConnectionsPerClient
                && count(QAbstractSocket::ConnectingState) == 0;
        },
        60000))
        << count(QAbstractSocket::ConnectedState) << " open";
    pages.clear();
    ASSERT_TRUE(gvtest::WaitUntil([this] { return Control->Output().PageCount() == 0; }));
    THttpClient client(Port());
    EXPECT_EQ(client.Send("GET", "/output", QByteArray()).Status, 200);
    EXPECT_EQ(client.Send("GET", "/api/v1/sources", Token).Status, 200);
}
