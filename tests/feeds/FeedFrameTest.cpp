// The frame shared by the polling feeds: request URL, transfer failures, timer, configuration and
// its dialog.
#include "feeds/TfrmFeedConfig.h"
#include "foundation/TXMLUnicode.h"
#include "foundation/TXMLi.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace feedtest;
using gvtest::TestHttpServer;

namespace {

// The tests run each feed plug-in against a small local HTTP server and compare the rows that
// reach the data source. A test registers routes, makes a source by its four-letter code, and
// refreshes it through a URL given directly, a timer or the configuration. It then reads the rows,
// the plug-in's state or the server's request log. Work finishes in the event loop, so a test must
// wait for it before it checks results. Routes may stall, cut or corrupt an answer to show what a
// failed transfer leaves behind.
const char* const PollingFeeds[] = { "MASS", "ARKT", "NEVN", "WAYI", "BRSQ" };

// A code without a branch here gets the Brisquel answer, so a feed added to PollingFeeds needs its
// own branch.
const char* FixtureOf(const QString& FourCC)
{
    if (FourCC == "MASS")
        return "massrelevance.xml";
    if (FourCC == "ARKT")
        return "arktan.xml";
    if (FourCC == "NEVN")
        return "neverno.xml";
    if (FourCC == "WAYI")
        return "wayin.xml";
    return "brisquel.xml";
}

// A port on 127.0.0.1 where nothing listens.
quint16 DeadPort()
{
    // Port 0 lets the system pick a free port. The number is read while the probe still listens;
    // its destructor then closes the port on return.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Loads a plug-in element holding Inner into a fresh source's configuration.
void LoadConfig(TFeedSource& Plugin, const QString& Inner)
{
    TXMLUnicode xml;
    // Inner goes in as raw markup, so it must be well formed with any & already escaped. An empty
    // Inner gives a plug-in element with no config at all.
    xml.LoadFromString(QStringLiteral("<plugin>%1</plugin>").arg(Inner));
    xml.SetRoot();
    TXMLi wrapper(&xml);
    Plugin.LoadFromXML(&wrapper);
}

// Runs Driver on the modal dialog as soon as it shows.
void WhenDialogShows(const std::function<void(TfrmFeedConfig&)>& Driver)
{
    // Call this before opening the dialog: a modal dialog blocks its caller, and the timer then
    // ticks inside the dialog's own event loop. Driver is captured by value because the reference
    // may be to a temporary that is gone by then.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, Driver] {
        if (auto* dialog = dynamic_cast<TfrmFeedConfig*>(QApplication::activeModalWidget())) {
            // Stopping first keeps a Driver that runs events from being entered twice. The timer
            // is deleted later, not here, because this lambda and its captured Driver belong to
            // the timer's connection and are still in use.
            poll->stop();
            poll->deleteLater();
            Driver(*dialog);
        }
    });
    poll->start(10);
}

} // namespace

// The data sources and rundowns of these tests need the process host.
using FeedFrame = gvtest::THostTest;

TEST_F(FeedFrame, MassRelevanceAsksForTwentyPostsUnlessTheUrlSetsALimit)
{
    TestHttpServer server;
    server.Serve(QStringLiteral("/f"), Fixture(QStringLiteral("massrelevance.xml")), "application/xml");
    // The targets are compared exactly. A lowercase limit= leaves the URL alone even as the tail
    // of nolimit=7, while LIMIT=5 does not count as a limit.
    const struct {
        const char* Configured;
        const char* Requested;
    } cases[] = {
        { "/f", "/f?limit=20" },
        { "/f?x=1", "/f?x=1?limit=20" },
        { "/f?limit=5", "/f?limit=5" },
        { "/f?x=1&limit=50", "/f?x=1&limit=50" },
        { "/f?LIMIT=5", "/f?LIMIT=5?limit=20" },
        { "/f?nolimit=7", "/f?nolimit=7" },
    };
    auto source = MakeSource("MASS");
    for (const auto& c : cases) {
        ASSERT_TRUE(RefreshFrom(*source, server.Url(QString::fromLatin1(c.Configured))));
        EXPECT_EQ(server.Requests().last().Target, QByteArray(c.Requested)) << c.Configured;
    }
    // The other feeds request the URL as entered.
    auto wayin = MakeSource("WAYI");
    ASSERT_TRUE(RefreshFrom(*wayin, server.Url(QStringLiteral("/f?x=1"))));
    EXPECT_EQ(server.Requests().last().Target, QByteArray("/f?x=1"));
}

TEST_F(FeedFrame, RequestsAskForAnUncachedAnswer)
{
    TestHttpServer server;
    server.Serve(QStringLiteral("/f"), Fixture(QStringLiteral("arktan.xml")), "application/xml");
    auto source = MakeSource("ARKT");
    // A failed refresh must end the test here, since the checks below read the last request the
    // server saw.
    ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/f"))));
    const auto headers = server.Requests().last().Headers;
    EXPECT_EQ(headers.value("cache-control"), "no-cache");
    EXPECT_EQ(headers.value("pragma"), "no-cache");
    EXPECT_EQ(server.Requests().last().Method, "GET");
}

// Dead, stalled, cut or undecodable transfers never reach the reader. A complete answer is read
// whatever its status: for the four merging feeds an error page or a non-XML body adds nothing,
// for Brisquel it takes the mirrored posts off.
TEST_F(FeedFrame, FailedTransfersLeaveTheDataSourceAsItWas)
{
    TestHttpServer server;
    const quint16 deadPort = DeadPort();

    TestHttpServer::TRoute stalled;
    stalled.Body = Fixture(QStringLiteral("wayin.xml"));
    stalled.StallAfterBytes = 40;
    server.Serve(QStringLiteral("/stalled"), stalled);

    TestHttpServer::TRoute silent;
    silent.Hold = true;
    server.Serve(QStringLiteral("/silent"), silent);

    TestHttpServer::TRoute reset;
    reset.Reset = true;
    server.Serve(QStringLiteral("/reset"), reset);

    TestHttpServer::TRoute errorPage;
    errorPage.Status = 500;
    errorPage.Body = Fixture(QStringLiteral("error.html"));
    errorPage.ContentType = "text/html";
    server.Serve(QStringLiteral("/500"), errorPage);
    // The same route object is changed and served again. The whole 500 page was registered before
    // this line, and the table below counts on it staying whole.
    errorPage.CutAfterBytes = 30;
    server.Serve(QStringLiteral("/500cut"), errorPage);

    server.Serve(QStringLiteral("/notxml"), "{\"statuses\": [\"this is JSON\"]}", "application/json");

    TestHttpServer::TRoute garbage;
    garbage.Body = "\x1f\x8b\x08\x00 this is not a gzip stream at all";
    // The header announces gzip, so the transfer fails in decoding although the bytes themselves
    // arrive.
    garbage.Headers = { { "Content-Encoding", "gzip" } };
    server.Serve(QStringLiteral("/garbage"), garbage);

    struct TFailure {
        const char* Name;
        QUrl Url;
        bool Complete; // a whole answer arrived
    };
    // Each feed meets all nine failures. The stalled and the silent route each wait out the 700 ms
    // timeout, so these two cost about 1.4 s a feed and 7 s over the five feeds.
    for (const char* fourCC : PollingFeeds) {
        SCOPED_TRACE(fourCC);
        const QString feedPath = QStringLiteral("/%1").arg(QString::fromLatin1(fourCC));
        server.Serve(feedPath, Fixture(QString::fromLatin1(FixtureOf(fourCC))), "application/xml");
        TestHttpServer::TRoute cut;
        cut.Body = Fixture(QString::fromLatin1(FixtureOf(fourCC)));
        cut.CutAfterBytes = cut.Body.size() / 2;
        server.Serve(feedPath + "/cut", cut);

        // The table is built anew for each feed because the truncated case points at that feed's
        // own half answer.
        const TFailure failures[] = {
            { "dead server", QUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(deadPort)), false },
            { "stalled body", server.Url(QStringLiteral("/stalled")), false },
            { "no answer", server.Url(QStringLiteral("/silent")), false },
            { "connection reset", server.Url(QStringLiteral("/reset")), false },
            { "truncated body", server.Url(feedPath + "/cut"), false },
            { "gzip garbage", server.Url(QStringLiteral("/garbage")), false },
            { "500 page cut short", server.Url(QStringLiteral("/500cut")), false },
            { "500 page", server.Url(QStringLiteral("/500")), true },
            { "not XML", server.Url(QStringLiteral("/notxml")), true },
        };
        for (const TFailure& failure : failures) {
            SCOPED_TRACE(failure.Name);
            // A fresh source for each failure keeps one case from affecting the next, for example
            // after Brisquel's rows were taken off.
            auto source = MakeSource(fourCC);
            PluginOf(*source)->SetTransferTimeoutMs(700);
            ASSERT_TRUE(RefreshFrom(*source, server.Url(feedPath)));
            const QStringList before = Rows(*source);
            // Without rows to begin with, an unchanged data source would prove nothing.
            ASSERT_FALSE(before.isEmpty());

            // RefreshFrom must return true for broken transfers too, so true means that the
            // refresh ended, not that data came. Only the rows show the outcome.
            ASSERT_TRUE(RefreshFrom(*source, failure.Url));
            // Wrapping the code in a QByteArray compares the text; two plain char pointers would
            // be compared by address.
            const bool takesPostsOff = failure.Complete && QByteArray(fourCC) == "BRSQ";
            EXPECT_EQ(Rows(*source), takesPostsOff ? QStringList() : before);

            // The source still works afterwards.
            ASSERT_TRUE(RefreshFrom(*source, server.Url(feedPath)));
            EXPECT_EQ(Rows(*source), before);
        }
        // Lets go of the request held by the silent route before the next feed asks for that
        // route.
        server.ReleaseHeld();
    }
}

TEST_F(FeedFrame, AnUnusableUrlIsDroppedAndTheNextRefreshWorks)
{
    TestHttpServer server;
    server.Serve(QStringLiteral("/b"), Fixture(QStringLiteral("brisquel.xml")), "application/rss+xml");
    for (const char* fourCC : { "MASS", "BRSQ" }) {
        // One source takes all four bad URLs in turn: empty, a scheme without a host, plain text,
        // and a well-formed address with a scheme other than HTTP. Each refresh must still end, or
        // the next could not start.
        auto source = MakeSource(fourCC);
        for (const char* bad : { "", "http://", "not a url at all", "ftp://127.0.0.1:1/x" })
            ASSERT_TRUE(RefreshFrom(*source, QUrl(QString::fromLatin1(bad)))) << fourCC << " " << bad;
        EXPECT_EQ(source->Count(), 0);
        // Recovery is checked for Brisquel only, on the same source that has just dropped the four
        // bad URLs.
        if (QByteArray(fourCC) == "BRSQ") {
            ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/b"))));
            EXPECT_EQ(Ids(*source), (QStringList { "b-1", "b-2", "b-3" }));
        }
    }
}

// Switched on, automatic refresh fetches at once (a source loaded at start-up or just added shows
// its posts without waiting a period), then once every period.
TEST_F(FeedFrame, AutomaticRefreshFetchesAtOnceThenEveryPeriod)
{
    TestHttpServer server;
    server.Serve(QStringLiteral("/f"), Fixture(QStringLiteral("wayin.xml")), "application/xml");
    auto source = MakeSource("WAYI");
    TFeedSource* plugin = PluginOf(*source);
    plugin->Config().SetURL(server.Url(QStringLiteral("/f")).toString());
    // A period of one second keeps the test short. It is set directly, as this feed's dialog goes
    // no lower than 4.
    plugin->Config().SetRefreshRate(1);
    QElapsedTimer clock;
    clock.start();
    source->SetAutoRefresh(true);
    EXPECT_TRUE(plugin->TimerRunning());
    // Switching on only schedules the first fetch. Nothing is sent until the wait below runs the
    // event loop.
    EXPECT_EQ(server.RequestCount(), 0) << "not before the caller is done";
    ASSERT_TRUE(gvtest::WaitUntil([&] { return source->Count() == 2; }));
    // 900 ms is less than one period, so these rows must come from the fetch at start and not from
    // the first periodic tick.
    EXPECT_LT(clock.elapsed(), 900) << "a refresh at start";
    EXPECT_EQ(server.RequestCount(), 1);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return server.RequestCount() >= 2; })) << "and one every period";
    // The 50 ms below a full second are the 5% by which Qt's coarse timers may fire early.
    EXPECT_GE(clock.elapsed(), 950);
    source->SetAutoRefresh(false);
    EXPECT_FALSE(plugin->TimerRunning());
}

TEST_F(FeedFrame, RateZeroNeverStartsTheTimerButManualRefreshFetches)
{
    TestHttpServer server;
    server.Serve(QStringLiteral("/f"), Fixture(QStringLiteral("arktan.xml")), "application/xml");
    auto source = MakeSource("ARKT");
    TFeedSource* plugin = PluginOf(*source);
    LoadConfig(*plugin,
        QStringLiteral("<config><url>%1</url><rate>0</rate></config>")
            .arg(server.Url(QStringLiteral("/f")).toString()));
    source->SetAutoRefresh(true);
    EXPECT_FALSE(plugin->TimerRunning());
    // Running events for 1.5 s would reveal both a fetch at start and a zero interval handed to a
    // Qt timer, which would fire on every pass of the event loop.
    gvtest::SpinFor(1500);
    EXPECT_EQ(server.RequestCount(), 0);

    source->RefreshData();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return source->Count() == 2; }));

    // A positive rate loaded while automatic refresh is on starts it at once.
    LoadConfig(*plugin, QStringLiteral("<config><rate>60</rate></config>"));
    EXPECT_TRUE(plugin->TimerRunning());
    // A negative rate acts like zero and also stops a timer that is already running.
    LoadConfig(*plugin, QStringLiteral("<config><rate>-5</rate></config>"));
    EXPECT_FALSE(plugin->TimerRunning());
}

TEST_F(FeedFrame, ConfigurationDefaultsDifferBetweenNewAndStoredSources)
{
    auto source = MakeSource("MASS");
    TFeedConfig& config = PluginOf(*source)->Config();
    EXPECT_EQ(config.URL(), "http://");
    EXPECT_EQ(config.RefreshRate(), 4);
    EXPECT_TRUE(config.StripHttp());
    EXPECT_FALSE(config.StripNonAscii());

    // Missing element, missing values, empty values: the stored defaults.
    for (const char* inner :
        { "", "<config/>", "<config><url/><rate></rate><striphttp/><stripnonascii/></config>" }) {
        // Each value set here differs from its stored default, so a field that loading left
        // untouched would fail the checks below.
        config.SetURL("x");
        config.SetRefreshRate(9);
        config.SetStripHttp(false);
        config.SetStripNonAscii(false);
        LoadConfig(*PluginOf(*source), QString::fromLatin1(inner));
        EXPECT_EQ(config.URL(), "") << inner;
        EXPECT_EQ(config.RefreshRate(), 4) << inner;
        EXPECT_TRUE(config.StripHttp()) << inner;
        EXPECT_TRUE(config.StripNonAscii()) << inner;
    }

    // What is saved loads back.
    config.SetURL(QString::fromUtf8("https://feed.example/ä?x=1&limit=3"));
    config.SetRefreshRate(17);
    config.SetStripHttp(false);
    config.SetStripNonAscii(false);
    TXMLUnicode saved;
    // SaveToXML writes its config element into whatever element is open, so the caller opens and
    // closes the plug-in element around it.
    saved.CreateElement("plugin");
    TXMLi writer(&saved);
    PluginOf(*source)->SaveToXML(&writer);
    saved.CloseElement();
    QByteArray bytes;
    ASSERT_TRUE(saved.SaveToString(bytes));
    // The check works on a copy because replace edits in place and the untouched bytes are loaded
    // again below. Line breaks are dropped so that only content and element order count; the & in
    // the URL must come out as &amp;.
    EXPECT_TRUE(QByteArray(bytes).replace('\r', "").replace('\n', "").contains(
        "<config><url>https://feed.example/ä?x=1&amp;limit=3</url><rate>17</rate>"
        "<striphttp>0</striphttp><stripnonascii>0</stripnonascii></config>"))
        << bytes.toStdString();

    // A second source proves that the values come from the bytes. Its URL, rate and link stripping
    // start out different, and stripnonascii would turn true if its stored 0 were not read.
    auto other = MakeSource("MASS");
    TXMLUnicode loaded;
    loaded.LoadFromBuffer(bytes.constData(), bytes.size());
    loaded.SetRoot();
    TXMLi reader(&loaded);
    PluginOf(*other)->LoadFromXML(&reader);
    const TFeedConfig& copy = PluginOf(*other)->Config();
    EXPECT_EQ(copy.URL(), config.URL());
    EXPECT_EQ(copy.RefreshRate(), 17);
    EXPECT_FALSE(copy.StripHttp());
    EXPECT_FALSE(copy.StripNonAscii());
}

TEST_F(FeedFrame, ConfigureShowsTheFeedsDialogAndRestartsTheTimerOnOK)
{
    auto source = MakeSource("MASS");
    TFeedSource* plugin = PluginOf(*source);
    plugin->Config().SetURL("http://old.example/f");
    // Rate 0 keeps the timer off although automatic refresh is on, so a timer running after OK can
    // only come from the new rate.
    plugin->Config().SetRefreshRate(0);
    source->SetAutoRefresh(true);
    ASSERT_FALSE(plugin->TimerRunning());

    WhenDialogShows([](TfrmFeedConfig& dialog) {
        // Use EXPECT in this driver, not ASSERT: a failed ASSERT would return before the click on
        // OK, and Configure would wait on the open dialog.
        EXPECT_EQ(dialog.windowTitle(), "MassRelevance Configuration");
        EXPECT_EQ(dialog.groupSettings->title(), "MassRelevance Settings");
        EXPECT_EQ(dialog.editURL->text(), "http://old.example/f");
        EXPECT_EQ(dialog.spinRefresh->minimum(), 4);
        EXPECT_EQ(dialog.spinRefresh->maximum(), 99999);
        EXPECT_EQ(dialog.spinRefresh->value(), 4) << "a stored 0 shows clamped";
        EXPECT_EQ(dialog.cbStripHttp->text(), "Strip http:// links from text field");
        EXPECT_EQ(dialog.cbStripNonAscii->text(), "Strip non-ASCII data from text field");
        EXPECT_EQ(dialog.btnOK->text(), "&OK");
        EXPECT_TRUE(dialog.btnOK->isDefault());
        // The blanks around the URL must be gone from the configuration after OK.
        dialog.editURL->setText("  http://new.example/f  ");
        dialog.spinRefresh->setValue(30);
        dialog.cbStripHttp->setChecked(false);
        dialog.cbStripNonAscii->setChecked(true);
        dialog.btnOK->click();
    });
    EXPECT_TRUE(plugin->Configure());
    EXPECT_EQ(plugin->Config().URL(), "http://new.example/f");
    EXPECT_EQ(plugin->Config().RefreshRate(), 30);
    EXPECT_FALSE(plugin->Config().StripHttp());
    EXPECT_TRUE(plugin->Config().StripNonAscii());
    EXPECT_TRUE(plugin->TimerRunning()) << "the new rate takes effect at once";

    WhenDialogShows([](TfrmFeedConfig& dialog) {
        dialog.editURL->setText("http://ignored.example/");
        // 99 lies within the allowed range, so the rate staying at 30 is due to Cancel and not to
        // clamping.
        dialog.spinRefresh->setValue(99);
        dialog.btnCancel->click();
    });
    EXPECT_FALSE(plugin->Configure());
    EXPECT_EQ(plugin->Config().URL(), "http://new.example/f");
    EXPECT_EQ(plugin->Config().RefreshRate(), 30);
}

TEST_F(FeedFrame, EachFeedNamesItselfAndItsDialog)
{
    // Name and caption are separate texts: "Mass Relevance" has a space in the name but none in
    // the dialog. Brisquel alone has other limits, 3 to 999999.
    const struct {
        const char* FourCC;
        const char* Name;
        const char* Caption;
        int Min, Max;
    } rows[] = {
        { "ARKT", "Arktan", "Arktan", 4, 99999 },
        { "MASS", "Mass Relevance", "MassRelevance", 4, 99999 },
        { "NEVN", "Never.No", "Never.No", 4, 99999 },
        { "WAYI", "Wayin", "Wayin", 4, 99999 },
        { "BRSQ", "Brisquel", "Brisquel", 3, 999999 },
    };
    for (const auto& row : rows) {
        auto source = MakeSource(row.FourCC);
        TFeedSource* plugin = PluginOf(*source);
        ASSERT_NE(plugin, nullptr) << row.FourCC;
        EXPECT_EQ(plugin->GetName(), row.Name);
        EXPECT_EQ(source->Factory->GetName(), row.Name);
        EXPECT_EQ(plugin->GetCustomPane(), nullptr);
        // The dialog is built from the feed's kind alone and never shown. With no configuration
        // given to it, its rate stands at the minimum.
        TfrmFeedConfig dialog(plugin->Kind());
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(row.Caption) + " Configuration");
        EXPECT_EQ(dialog.groupSettings->title(), QString::fromLatin1(row.Caption) + " Settings");
        EXPECT_EQ(dialog.spinRefresh->minimum(), row.Min);
        EXPECT_EQ(dialog.spinRefresh->maximum(), row.Max);
        EXPECT_EQ(dialog.spinRefresh->value(), row.Min);
    }
}
