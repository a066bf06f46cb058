// The soak: the program's own objects (host, engine, managers, main window) run for a given time
// in one process, fed by local servers, while the run counts what happens and checks memory.
//
//     gv_soak MINUTES
//
// Three live sources poll local feed servers every 4 s; each answer moves a window of posts on
// (new IDs, most repeated, texts changed). Their pictures come from a picture server where some
// users' pictures answer 500, reset the connection or are cut short. Autoplay plays the Mass
// Relevance source into the lower third, the Brisquel source into the crawl and the demo playlist
// into the roll; GPI inputs raised through the engine's control interface play and take out the
// Wayin source, advance and toggle the lower third and refresh the crawl's source.
//
// Every minute and at the end it prints the resident memory, items played, feed requests,
// picture downloads and errors. Errors are Qt warnings, log lines and exceptions that reach the
// event loop; failed picture downloads are expected and counted apart. Exit status: 0 when the
// run had no error and made progress (items played, feeds polled), 1 otherwise. Run under
// AddressSanitizer, leaks and memory faults end the process with the sanitizer's status instead.
#include "app/DemoContent.h"
#include "app/TgsHost.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/TgvConfigData.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"
#include "engine/TPlaybackManager.h"
#include "engine/TSceneList.h"
#include "feeds/TFeedSource.h"
#include "feeds/TImageCache.h"
#include "foundation/TEventSync.h"
#include "foundation/TmkLogFile.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestHttpServer.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

constexpr int FeedRefreshSeconds = 4;
constexpr int PostsPerAnswer = 8;
// Each answer drops this many posts of the previous one and brings as many new ones.
constexpr int PostsMovedPerAnswer = 3;
constexpr int Users = 30;
constexpr int GPIStepMs = 3000;

std::atomic<int> GErrors { 0 };
std::atomic<int> GExpectedNotes { 0 };

void Report(const char* Kind, const QString& Text)
{
    std::fprintf(stderr, "soak %s: %s\n", Kind, qPrintable(Text));
    std::fflush(stderr);
}

void CountError(const QString& Text)
{
    // The first errors are shown in full; after that only counted, so a flood stays readable.
    if (GErrors.fetch_add(1) < 50)
        Report("error", Text);
}

// The offscreen platform cannot pass size hints to a window system; with a display it is not said.
bool ExpectedQtMessage(const QString& Msg)
{
    return Msg.contains(QStringLiteral("does not support propagateSizeHints"));
}

void OnQtMessage(QtMsgType Type, const QMessageLogContext&, const QString& Msg)
{
    if (Type == QtDebugMsg || Type == QtInfoMsg)
        return;
    if (ExpectedQtMessage(Msg))
        GExpectedNotes.fetch_add(1);
    else
        CountError(QStringLiteral("Qt: ") + Msg);
}

// Log lines are the program's diagnostics. Expected: the one line a first start with the demo
// playlist writes (its pictures are placed in the cache folder before the cache starts) and the
// pictures the flaky picture server refuses on purpose.
void OnLogLine(const QDateTime&, const QString& Msg)
{
    if (Msg.contains(QStringLiteral("was not made by the cache")) || Msg.startsWith(QStringLiteral("*** "))
        || (Msg.startsWith(QStringLiteral("Picture ")) && Msg.contains(QStringLiteral(" not downloaded: "))))
        GExpectedNotes.fetch_add(1);
    else
        CountError(QStringLiteral("log: ") + Msg);
}

// Exceptions that reach the event loop would otherwise end the run at once.
class TSoakApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override
    {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (const std::exception& e) {
            CountError(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            CountError(QStringLiteral("exception of unknown type"));
        }
        return false;
    }
};

// Freed memory the allocator still holds is given back first, so the figure shows what the
// program keeps, not the allocator's caches.
qint64 ResidentKiB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString Mib(qint64 KiB)
{
    return QString::number(double(KiB) / 1024.0, 'f', 1) + QStringLiteral(" MiB");
}

// Least-squares slope in MiB per minute of the samples from minute FromMinute on (one sample a
// minute, the first at minute 1); NaN when fewer than two samples are that late.
double SlopeMibPerMinute(const std::vector<qint64>& SamplesKiB, int FromMinute)
{
    double n = 0, sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (size_t i = 0; i < SamplesKiB.size(); ++i) {
        const double minute = double(i + 1);
        if (minute < FromMinute)
            continue;
        const double mib = double(SamplesKiB[i]) / 1024.0;
        n += 1;
        sumX += minute;
        sumY += mib;
        sumXY += minute * mib;
        sumXX += minute * minute;
    }
    if (n < 2)
        return std::numeric_limits<double>::quiet_NaN();
    return (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
}

// One live source of the run: its factory, the scene it plays into and how it answers.
struct TFeedPlan {
    const char* FourCC;
    const char* Name;
    const char* Path;
    const char* Scene;
    QUuid GUID;
    // The answer body for generation G (post IDs G*moved .. G*moved + count - 1).
    std::function<QByteArray(int G)> Answer;
    int Generation = -1;
};

QString Escaped(const QString& Text)
{
    return Text.toHtmlEscaped();
}

struct TPost {
    QString ID, Text, Name, Handle, Avatar, Attachment;
};

class TSoakServers {
public:
    TSoakServers()
    {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QBuffer buffer(&FPicture);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }

    gvtest::TestHttpServer Feeds;
    gvtest::TestHttpServer Pictures;

    // The posts of generation G of a feed whose IDs start with Prefix; the pictures are served.
    QList<TPost> Posts(const QString& Prefix, int G)
    {
        QList<TPost> posts;
        for (int i = 0; i < PostsPerAnswer; ++i) {
            const int n = G * PostsMovedPerAnswer + i;
            const int user = n % Users;
            TPost post;
            post.ID = Prefix + QString::number(n);
            post.Text = QStringLiteral("Post %1 of %2, answer %3 – café ☕ http://example.invalid/%1")
                            .arg(n)
                            .arg(Prefix)
                            .arg(G);
            post.Name = QStringLiteral("User %1 %2").arg(Prefix).arg(user);
            post.Handle = QStringLiteral("user%1").arg(user);
            post.Avatar = ServePicture(QStringLiteral("/pic/%1u%2.png").arg(Prefix).arg(user), user);
            if (n % 3 == 0)
                post.Attachment
                    = ServePicture(QStringLiteral("/pic/%1a%2.png").arg(Prefix).arg(n % 17), n % 17);
            posts << post;
        }
        return posts;
    }

private:
    // Some pictures misbehave, always the same ones: a server error, a reset, a cut body.
    QString ServePicture(const QString& Path, int Key)
    {
        if (!FServed.contains(Path)) {
            gvtest::TestHttpServer::TRoute route;
            route.Body = FPicture;
            route.ContentType = "image/png";
            if (Key % 10 == 3)
                route.Status = 500;
            else if (Key % 10 == 7)
                route.Reset = true;
            else if (Key == 19)
                route.CutAfterBytes = FPicture.size() / 2;
            Pictures.Serve(Path, route);
            FServed.insert(Path);
        }
        return Pictures.Url(Path).toString();
    }

    QByteArray FPicture;
    QSet<QString> FServed;
};

QByteArray MassAnswer(const QList<TPost>& Posts)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<statuses>\n");
    for (const TPost& p : Posts)
        xml += QStringLiteral(
            "<status><id>%1</id><text>%2</text><user><name>%3</name><screen_name>%4</screen_name>"
            "<profile_image_url>%5</profile_image_url></user></status>\n")
                   .arg(p.ID, Escaped(p.Text), Escaped(p.Name), p.Handle, Escaped(p.Avatar));
    return (xml + QStringLiteral("</statuses>\n")).toUtf8();
}

QByteArray BrisquelAnswer(const QList<TPost>& Posts)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:brisquel=\"http://brisquel.example/ns/1.0\"><channel>\n");
    for (const TPost& p : Posts) {
        xml += QStringLiteral(
            "<item><guid>%1</guid><description><![CDATA[%2]]></description>"
            "<author><![CDATA[%3]]></author><brisquel:handle><![CDATA[%4]]></brisquel:handle>"
            "<brisquel:avatar><![CDATA[%5]]></brisquel:avatar>")
                   .arg(p.ID, p.Text, p.Name, p.Handle, p.Avatar);
        if (!p.Attachment.isEmpty())
            xml += QStringLiteral("<brisquel:attachment><![CDATA[%1]]></brisquel:attachment>")
                       .arg(p.Attachment);
        xml += QStringLiteral("</item>\n");
    }
    return (xml + QStringLiteral("</channel></rss>\n")).toUtf8();
}

QByteArray WayinAnswer(const QList<TPost>& Posts)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wayin><tweets>\n");
    for (const TPost& p : Posts)
        xml += QStringLiteral(
            "<tweet><id_str>%1</id_str><text>%2</text><user><name>%3</name>"
            "<screen_name>%4</screen_name><profile_image_url>%5</profile_image_url></user></tweet>\n")
                   .arg(p.ID, Escaped(p.Text), Escaped(p.Name), p.Handle, Escaped(p.Avatar));
    return (xml + QStringLiteral("</tweets></wayin>\n")).toUtf8();
}

// The GPI rules of the run, all on board 1: pin, action, the source's index in the plan.
struct TGPIRule {
    int Pin;
    TGPIAction Action;
    int Feed;
};
enum { MassFeed, BrisquelFeed, WayinFeed };
const TGPIRule GPIRules[] = {
    { 1, gaAnimateOn, WayinFeed },
    { 2, gaAnimateOff, WayinFeed },
    { 3, gaAdvance, MassFeed },
    { 4, gaRefresh, BrisquelFeed },
    { 5, gaToggleAutoPlay, MassFeed },
};
// The pins raised in turn, one every GPIStepMs: the toggle comes twice, so autoplay returns.
const int GPISequence[] = { 1, 3, 5, 2, 4, 5 };

// Writes what a first start finds: the engine settings, the configuration with the GPI rules,
// the three sources and the demo playlist with its pictures.
void PrepareHome(const QString& Home, QList<TFeedPlan>& Plan, TSoakServers& Servers)
{
    QDir().mkpath(Home + QStringLiteral("/Engine"));
    QFile ini(Home + QStringLiteral("/Engine/Engine.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("Project=%1/Engine/Project.xml\n").arg(QStringLiteral(GV_DEMO_DIR)).toUtf8());
    ini.close();

    QDir().mkpath(Home + QStringLiteral("/Demo/Pictures"));
    QFile::copy(
        QStringLiteral(GV_DEMO_DIR "/Content/Playlists.xml"), Home + QStringLiteral("/Demo/Playlists.xml"));
    const QDir pictures(QStringLiteral(GV_DEMO_DIR "/Engine/Pictures"));
    for (const QString& name : pictures.entryList(QDir::Files))
        QFile::copy(pictures.filePath(name), Home + QStringLiteral("/Demo/Pictures/") + name);

    TgvConfigData config;
    config.LoadConfiguration();
    for (const TGPIRule& rule : GPIRules) {
        auto* item = new TGPIItem;
        item->SetBoard(1);
        item->SetPin(rule.Pin);
        item->SetAction(rule.Action);
        item->SetDataSource(Plan[rule.Feed].GUID);
        config.AddGPIItem(item);
    }
    config.SaveConfiguration();
    InstallDemoContent(config.ImageCacheFolder());

    // The sources an earlier run would have left: made and saved by a host of their own, gone
    // before the soak's host starts over the same folder.
    auto host = std::make_unique<TgsHost>();
    SetgsHost(host.get());
    host->Init();
    TDataSourceManager& manager = *host->DataSourceManager();
    for (TFeedPlan& feed : Plan) {
        char code[5] = {};
        std::copy_n(feed.FourCC, 4, code);
        TLiveDataSource* source = manager.Factories()->ByUID(FourCCToUID(code))->CreateDataSource();
        source->SetGUID(feed.GUID);
        source->SetName(QString::fromLatin1(feed.Name));
        source->Config().AutoRefresh = true;
        auto* plugin = dynamic_cast<TFeedSource*>(source->Source.get());
        plugin->Config().SetURL(Servers.Feeds.Url(QString::fromLatin1(feed.Path)).toString());
        plugin->Config().SetRefreshRate(FeedRefreshSeconds);
        manager.AddDataSource(source);
    }
    manager.SaveDataSources();
    host.reset();
    SetgsHost(nullptr);
}

int SceneIndex(const char* Name)
{
    TSceneList* scenes = gsHost()->PlaybackManager()->SceneList();
    for (int i = 0; i < scenes->Count(); ++i)
        if (scenes->Scenes(i)->Scene()->GetName() == QLatin1String(Name))
            return i;
    return -1;
}

// Play counts of every item of every source and playlist; the played total grows by each rise.
class TPlayCounter {
public:
    void Scan()
    {
        QHash<QString, int> seen;
        const auto scan = [&](TBaseDataSource* Source) {
            Source->Lock();
            for (int i = 0; i < Source->Count(); ++i) {
                TContentItem* item = Source->ByIndex(i);
                const QString key = Source->GUID().toString() + item->ID();
                FPlayed[Source->Name()] += qMax(0, item->PlayCount() - FLast.value(key, 0));
                seen.insert(key, item->PlayCount());
            }
            Source->Unlock();
        };
        for (int i = 0; i < gsHost()->DataSourceManager()->Count(); ++i)
            scan(gsHost()->DataSourceManager()->Item(i));
        for (int i = 0; i < gsHost()->PlaylistManager()->Count(); ++i)
            scan(gsHost()->PlaylistManager()->Item(i));
        FLast.swap(seen);
    }
    qint64 Played() const
    {
        qint64 total = 0;
        for (qint64 count : FPlayed)
            total += count;
        return total;
    }
    // "name count, ..." by source and playlist name.
    QString PerSource() const
    {
        QStringList parts;
        for (auto it = FPlayed.cbegin(); it != FPlayed.cend(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }

private:
    QHash<QString, int> FLast;
    QMap<QString, qint64> FPlayed;
};

class TDownloadCounter {
public:
    void OnEvent(int State, void*)
    {
        if (State == evDownloadReady)
            ++Ready;
        else if (State == evDownloadFailed)
            ++Failed;
    }
    std::atomic<int> Ready { 0 };
    std::atomic<int> Failed { 0 };
};

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 0;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: gv_soak MINUTES\n");
        return 2;
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/gv-soak-XXXXXX"));
    qputenv("GVTALLIS_HOME", home.path().toUtf8());
    // The window states go to the run's folder, not the user's settings.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qInstallMessageHandler(OnQtMessage);
    TSoakApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("gvTallis"));
    TEventSync::Instance();
    const qint64 rssStart = ResidentKiB();
    Report("start", QStringLiteral("%1 minutes in %2, RSS %3").arg(minutes).arg(home.path(), Mib(rssStart)));

    TSoakServers servers;
    QList<TFeedPlan> plan {
        { "MASS", "Lower third feed", "/mass", "LowerThird", QUuid::createUuid(),
            [&](int G) { return MassAnswer(servers.Posts(QStringLiteral("m"), G)); } },
        { "BRSQ", "Crawl feed", "/brisquel", "Crawl", QUuid::createUuid(),
            [&](int G) { return BrisquelAnswer(servers.Posts(QStringLiteral("b"), G)); } },
        { "WAYI", "Full screen feed", "/wayin", "FullScreen", QUuid::createUuid(),
            [&](int G) { return WayinAnswer(servers.Posts(QStringLiteral("w"), G)); } },
    };
    // A new answer is ready as soon as the previous one was fetched, so every poll sees a change.
    const auto renewAnswers = [&] {
        for (TFeedPlan& feed : plan) {
            const QString path = QString::fromLatin1(feed.Path);
            const int generation = servers.Feeds.RequestCount(path);
            if (generation != feed.Generation) {
                servers.Feeds.Serve(path, feed.Answer(generation), "application/xml");
                feed.Generation = generation;
            }
        }
    };
    renewAnswers();
    PrepareHome(home.path(), plan, servers);

    InitLog(home.path() + QStringLiteral("/logs/"), QStringLiteral("gvTallis"), QStringLiteral("soak"),
        lrDaily, 31, 0, false);
    ProcessLog()->SetOnLog(OnLogLine);
    Log(QStringLiteral("*** Started soak"));

    auto host = std::make_unique<TgsHost>();
    SetgsHost(host.get());
    host->Init();
    TDownloadCounter downloads;
    host->ImageCache()->EventLinks()->Add(TEventLink::Of<&TDownloadCounter::OnEvent>(&downloads));
    TPlayCounter plays;
    int gpiRaised = 0;
    {
        TfrmMain frmMain;
        TfrmDataSources frmDataSources(host->DataSourceManager());
        TfrmPlaylists frmPlaylists(host->PlaylistManager());
        frmMain.Init(&frmDataSources, &frmPlaylists);
        frmMain.show();

        for (const TFeedPlan& feed : plan) {
            TLiveDataSource* source = host->DataSourceManager()->ByGUID(feed.GUID);
            if (!source) {
                CountError(QStringLiteral("source %1 did not load from Sources.xml").arg(feed.Name));
                continue;
            }
            const int scene = SceneIndex(feed.Scene);
            if (scene < 0)
                CountError(QStringLiteral("the engine project has no scene %1").arg(feed.Scene));
            source->SetStyle(scene);
            if (feed.GUID != plan[WayinFeed].GUID)
                source->SetAutoPlay(true);
        }
        if (host->PlaylistManager()->Count() == 0) {
            CountError(QStringLiteral("the demo playlist did not load"));
        } else {
            TPlaylist* playlist = host->PlaylistManager()->Item(0);
            playlist->SetStyle(SceneIndex("Roll"));
            playlist->SetAutoPlay(true);
        }

        QTimer answers;
        QObject::connect(&answers, &QTimer::timeout, renewAnswers);
        answers.start(200);

        QTimer counting;
        QObject::connect(&counting, &QTimer::timeout, [&] { plays.Scan(); });
        counting.start(500);

        QTimer gpi;
        QObject::connect(&gpi, &QTimer::timeout, [&] {
            const int pin = GPISequence[gpiRaised++ % std::size(GPISequence)];
            gvPtr<IgvEngineControl> control = host->EngineLink()->Engine()->QueryControl();
            control->RaiseGPI(0, pin - 1, true);
            control->RaiseGPI(0, pin - 1, false);
        });
        gpi.start(GPIStepMs);

        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> minuteSamples;
        const auto status = [&] {
            int refreshes = 0;
            QStringList perFeed;
            for (const TFeedPlan& feed : plan) {
                const int count = servers.Feeds.RequestCount(QString::fromLatin1(feed.Path));
                refreshes += count;
                perFeed << QStringLiteral("%1 %2").arg(QString::fromLatin1(feed.FourCC)).arg(count);
            }
            const qint64 seconds = clock.elapsed() / 1000;
            Report("status",
                QStringLiteral("%1:%2 RSS start %3 now %4; items played %5 (%12); refreshes %6 (%7); "
                               "GPI %8; pictures ready %9 failed %10 (expected); errors %11")
                    .arg(seconds / 60, 3)
                    .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                    .arg(Mib(rssStart), Mib(ResidentKiB()))
                    .arg(plays.Played())
                    .arg(refreshes)
                    .arg(perFeed.join(QStringLiteral(", ")))
                    .arg(gpiRaised)
                    .arg(downloads.Ready.load())
                    .arg(downloads.Failed.load())
                    .arg(GErrors.load())
                    .arg(plays.PerSource()));
            return refreshes;
        };
        QTimer minute;
        QObject::connect(&minute, &QTimer::timeout, [&] {
            minuteSamples.push_back(ResidentKiB());
            status();
        });
        minute.start(60000);
        // The end comes as the operator's confirmed exit: both lists, the window state and the
        // layout are saved in the exit order, then the loop ends.
        const gvtest::TQuestionAnswerer answerer([](const QString&) { return true; });
        QTimer::singleShot(qint64(minutes * 60000), &frmMain, [&frmMain] { frmMain.AskExit(); });

        app.exec();
        plays.Scan();
        const int refreshes = status();
        QStringList series;
        for (qint64 sample : minuteSamples)
            series << QString::number(double(sample) / 1024.0, 'f', 1);
        Report("memory",
            QStringLiteral("RSS per minute (MiB): %1; slope from minute 5: %2 MiB/min")
                .arg(series.join(QStringLiteral(" ")))
                .arg(SlopeMibPerMinute(minuteSamples, 5), 0, 'f', 3));
        if (plays.Played() == 0 || refreshes == 0) {
            CountError(QStringLiteral("no progress: %1 items played, %2 refreshes")
                           .arg(plays.Played())
                           .arg(refreshes));
        }
    }

    host->ImageCache()->EventLinks()->Remove(TEventLink::Of<&TDownloadCounter::OnEvent>(&downloads));
    host.reset();
    SetgsHost(nullptr);
    ShutdownLog();
    const qint64 rssEnd = ResidentKiB();
    if (!QFileInfo::exists(home.path() + QStringLiteral("/Sources.xml")))
        CountError(QStringLiteral("the exit did not write Sources.xml"));
    const int exitCode = GErrors.load() == 0 ? 0 : 1;
    Report("end",
        QStringLiteral("RSS start %1 end %2; errors %3; expected notes %4; %5")
            .arg(Mib(rssStart), Mib(rssEnd))
            .arg(GErrors.load())
            .arg(GExpectedNotes.load())
            .arg(exitCode == 0 ? QStringLiteral("passed") : QStringLiteral("FAILED")));
    // A failed run keeps its folder (logs, lists, cache) for a look.
    home.setAutoRemove(exitCode == 0);
    return exitCode;
}
