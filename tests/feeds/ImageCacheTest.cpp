#include "content/CacheFileName.h"
#include "content/gsEvents.h"
#include "feeds/TImageCache.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using gvtest::TestHttpServer;

struct TRecordedEvent {
    int State;
    QString ID;
    TCachedImageType ImageType;
    QThread* Thread;
};

// Subscribes to a cache's events and records them with the thread they arrived on.
class TEventRecorder {
public:
    explicit TEventRecorder(TImageCache& Cache)
        : FCache(Cache)
    {
        FCache.EventLinks()->Add(TEventLink::Of<&TEventRecorder::OnEvent>(this));
    }
    ~TEventRecorder() { FCache.EventLinks()->Remove(TEventLink::Of<&TEventRecorder::OnEvent>(this)); }

    void OnEvent(int State, void* Data)
    {
        const auto* request = static_cast<const TItemPicture*>(Data);
        std::lock_guard guard(FLock);
        FEvents.push_back({ State, request->ID(), request->ImageType(), QThread::currentThread() });
    }
    // A copy of its own, made under the lock: a shared list would be detached later, outside it,
    // while the worker appends.
    QList<TRecordedEvent> Events() const
    {
        std::lock_guard guard(FLock);
        return QList<TRecordedEvent>(FEvents.cbegin(), FEvents.cend());
    }
    int Count(int State, const QString& ID, TCachedImageType ImageType = citAvatar) const
    {
        int count = 0;
        for (const TRecordedEvent& e : Events())
            count += e.State == State && e.ID == ID && e.ImageType == ImageType;
        return count;
    }
    int Count(int State) const
    {
        int count = 0;
        for (const TRecordedEvent& e : Events())
            count += e.State == State;
        return count;
    }
    // Waits until the request has ended, ready or failed.
    bool WaitForEnd(const QString& ID, TCachedImageType ImageType = citAvatar) const
    {
        return gvtest::WaitUntil([&] {
            return Count(evDownloadReady, ID, ImageType) + Count(evDownloadFailed, ID, ImageType) > 0;
        });
    }

private:
    TImageCache& FCache;
    mutable std::mutex FLock;
    QList<TRecordedEvent> FEvents;
};

class ImageCacheTest : public ::testing::Test {
protected:
    QString Folder() const { return Home.FilePath("Cache/Images"); }
    QString Url(const QString& Path) const { return Server.Url(Path).toString(); }
    TestHttpServer::TRoute Held() const
    {
        TestHttpServer::TRoute route;
        route.Body = "late";
        route.Hold = true;
        return route;
    }

    gvtest::TempAppFolder Home;
    TestHttpServer Server;
};

} // namespace

TEST_F(ImageCacheTest, DownloadsLandUnderTheirNamesWithEventsFromTheWorker)
{
    const QByteArray picture(3000, 'p');
    Server.Serve("/a.jpg", picture, "image/jpeg");
    TestHttpServer::TRoute gzip;
    gzip.Body = "gzip picture " + picture;
    gzip.Encoding = TestHttpServer::heGzip;
    Server.Serve("/b.png", gzip);
    TestHttpServer::TRoute deflate;
    deflate.Body = "deflate picture";
    deflate.Encoding = TestHttpServer::heDeflate;
    Server.Serve("/c.png", deflate);

    TImageCache cache("ImageCache", Folder());
    TEventRecorder events(cache);
    cache.Add("123", Url("/a.jpg"), citAvatar, ".jpg");
    cache.Add("123", Url("/b.png"), citAttachment, ".png");
    cache.Add("124", Url("/c.png"), citAttachment, ".png");
    ASSERT_TRUE(events.WaitForEnd("124", citAttachment));

    EXPECT_EQ(Home.ReadFile("Cache/Images/123.jpg"), picture);
    EXPECT_EQ(Home.ReadFile("Cache/Images/123_attach.png"), gzip.Body);
    EXPECT_EQ(Home.ReadFile("Cache/Images/124_attach.png"), deflate.Body);
    const QList<TRecordedEvent> all = events.Events();
    ASSERT_EQ(all.size(), 6);
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].State, i % 2 == 0 ? evDownloadStarted : evDownloadReady);
        EXPECT_EQ(all[i].Thread, &cache);
    }
    EXPECT_EQ(all[4].ID, "124");

    // Requests ask for a fresh, kept-alive answer, and the one link is reused.
    for (const TestHttpServer::TRequest& request : Server.Requests()) {
        EXPECT_EQ(request.Headers.value("connection").toLower(), "keep-alive");
        EXPECT_EQ(request.Headers.value("cache-control"), "no-cache");
    }
    EXPECT_EQ(Server.ConnectionCount(), 1);

    // A picture on disk is announced at once, on the caller's thread, without a download.
    cache.Add("123", Url("/a.jpg"), citAvatar, ".jpg");
    EXPECT_EQ(events.Count(evDownloadReady, "123"), 2);
    EXPECT_EQ(events.Events().last().Thread, QThread::currentThread());
    EXPECT_EQ(Server.RequestCount("/a.jpg"), 1);
}

TEST_F(ImageCacheTest, FailedDownloadsReportErrorLeaveNoFileAndDoNotStopTheQueue)
{
    struct TCase {
        const char* ID;
        TestHttpServer::TRoute Route;
    };
    TestHttpServer::TRoute notFound;
    notFound.Status = 404;
    notFound.Body = "missing";
    TestHttpServer::TRoute serverError;
    serverError.Status = 500;
    serverError.Body = "broken";
    TestHttpServer::TRoute reset;
    reset.Reset = true;
    TestHttpServer::TRoute cut;
    cut.Body = QByteArray(5000, 'c');
    cut.CutAfterBytes = 1000;
    TestHttpServer::TRoute stall;
    stall.Body = QByteArray(5000, 's');
    stall.StallAfterBytes = 1000;
    const TCase cases[] = { { "notfound", notFound }, { "servererror", serverError }, { "reset", reset },
        { "cut", cut }, { "stall", stall } };

    TImageCache cache("ImageCache", Folder());
    cache.SetTransferTimeoutMs(500);
    TEventRecorder events(cache);
    for (const TCase& c : cases) {
        Server.Serve(QString("/%1.jpg").arg(c.ID), c.Route);
        cache.Add(c.ID, Url(QString("/%1.jpg").arg(c.ID)), citAvatar, ".jpg");
    }
    // Only the web is fetched: a feed must not make the cache copy local files.
    cache.Add("local", "file:///etc/hostname", citAvatar, ".jpg");
    cache.Add("garbage", "http://[::1", citAvatar, ".jpg");
    Server.Serve("/good.jpg", "good", "image/jpeg");
    cache.Add("good", Url("/good.jpg"), citAvatar, ".jpg");
    ASSERT_TRUE(events.WaitForEnd("good"));

    for (const char* id : { "notfound", "servererror", "reset", "cut", "stall", "local", "garbage" }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(events.Count(evDownloadStarted, id), 1);
        EXPECT_EQ(events.Count(evDownloadFailed, id), 1);
        EXPECT_EQ(events.Count(evDownloadReady, id), 0);
        EXPECT_FALSE(QFileInfo::exists(cache.FileName(id, citAvatar, ".jpg")));
    }
    EXPECT_EQ(events.Count(evDownloadReady, "good"), 1);
    for (const TRecordedEvent& e : events.Events())
        EXPECT_EQ(e.Thread, &cache);
    // No half-written file is left behind under any name.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ TImageCache::MarkerFileName, "good.jpg" }));

    // A failed picture is fetched again on the next request, not reported ready from a stale file.
    Server.Serve("/cut.jpg", "whole", "image/jpeg");
    cache.Add("cut", Url("/cut.jpg"), citAvatar, ".jpg");
    ASSERT_TRUE(gvtest::WaitUntil([&] { return events.Count(evDownloadReady, "cut") == 1; }));
    EXPECT_EQ(Home.ReadFile("Cache/Images/cut.jpg"), "whole");
}

// Pictures past the limit, announced or streamed, and pictures that trickle past the deadline are
// stopped, leave nothing in the folder and are logged with the reason; the queue goes on.
TEST_F(ImageCacheTest, OversizedAndEndlessPicturesAreStoppedAndLeaveNothing)
{
    LogCapture log;
    const QByteArray chunk(64 * 1024, 'x');
    TestHttpServer::TRoute announced;
    announced.Body = chunk;
    announced.Endless = true;
    announced.AnnouncedLength = 500 * 1024 * 1024;
    TestHttpServer::TRoute endless;
    endless.Body = chunk;
    endless.Endless = true;
    TestHttpServer::TRoute trickle;
    trickle.Body = chunk;
    trickle.ChunkBytes = 1;
    trickle.ChunkIntervalMs = 50;
    trickle.Endless = true;
    TestHttpServer::TRoute atLimit;
    atLimit.Body = QByteArray(1024 * 1024, 'l');
    atLimit.ChunkBytes = 64 * 1024;
    atLimit.ChunkIntervalMs = 1;
    const struct {
        const char* ID;
        TestHttpServer::TRoute Route;
        const char* Reason;
    } cases[] = {
        { "announced", announced, "the answer announces 500 MB, over the limit of 1 MB" },
        { "endless", endless, "the answer is larger than the limit of 1 MB" },
        { "trickle", trickle, "not complete after 1.5 s" },
        { "atlimit", atLimit, nullptr },
    };

    TImageCache cache("ImageCache", Folder());
    cache.SetMaxDownloadBytes(1024 * 1024);
    cache.SetDeadlineMs(1500);
    TEventRecorder events(cache);
    for (const auto& c : cases) {
        Server.Serve(QString("/%1.jpg").arg(c.ID), c.Route);
        cache.Add(c.ID, Url(QString("/%1.jpg").arg(c.ID)), citAvatar, ".jpg");
    }
    ASSERT_TRUE(events.WaitForEnd("atlimit"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ID);
        if (!c.Reason) {
            EXPECT_EQ(events.Count(evDownloadReady, c.ID), 1);
            continue;
        }
        EXPECT_EQ(events.Count(evDownloadFailed, c.ID), 1);
        const QString line = QString("Picture %1 for item %2 not downloaded: %3")
                                 .arg(Url(QString("/%1.jpg").arg(c.ID)), c.ID, c.Reason);
        EXPECT_TRUE(log.WaitForLine(line)) << line.toStdString();
    }
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ TImageCache::MarkerFileName, "atlimit.jpg" }));
    EXPECT_EQ(QFileInfo(cache.FileName("atlimit", citAvatar, ".jpg")).size(), 1024 * 1024);
}

TEST_F(ImageCacheTest, EmptyURLIsDroppedSilently)
{
    Server.Serve("/a.jpg", "a", "image/jpeg");
    TImageCache cache("ImageCache", Folder());
    TEventRecorder events(cache);
    cache.Add("empty", "", citAvatar, ".jpg");
    cache.Add("a", Url("/a.jpg"), citAvatar, ".jpg");
    ASSERT_TRUE(events.WaitForEnd("a"));
    EXPECT_EQ(events.Events().size(), 2);
    EXPECT_EQ(events.Count(evDownloadStarted, "empty"), 0);
}

TEST_F(ImageCacheTest, DeleteCancelsOnlyTheFirstPendingRequestOfThatExactID)
{
    Server.Serve("/held.jpg", Held());
    for (const char* path : { "/b.jpg", "/b.png", "/c.jpg", "/d.jpg" })
        Server.Serve(path, QByteArray(path), "image/jpeg");

    TImageCache cache("ImageCache", Folder());
    TEventRecorder events(cache);
    cache.Add("A", Url("/held.jpg"), citAvatar, ".jpg");
    ASSERT_TRUE(gvtest::WaitUntil([&] { return Server.RequestCount("/held.jpg") == 1; }));
    cache.Add("B", Url("/b.jpg"), citAvatar, ".jpg");
    cache.Add("B", Url("/b.png"), citAttachment, ".png");
    cache.Add("C", Url("/c.jpg"), citAvatar, ".jpg");
    cache.Add("D", Url("/d.jpg"), citAvatar, ".jpg");
    cache.Add("D", Url("/d.jpg"), citAvatar, ".jpg");

    cache.Delete("B"); // the avatar, queued first
    cache.Delete("A"); // being downloaded: unaffected
    cache.Delete("c"); // IDs compare exactly
    cache.Delete("unknown"); // nothing to do
    Server.ReleaseHeld();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return events.Count(evDownloadReady, "D") == 2; }));

    EXPECT_EQ(events.Count(evDownloadReady, "A"), 1);
    EXPECT_EQ(events.Count(evDownloadStarted, "B", citAvatar), 0);
    EXPECT_EQ(Server.RequestCount("/b.jpg"), 0);
    EXPECT_EQ(events.Count(evDownloadReady, "B", citAttachment), 1);
    EXPECT_EQ(events.Count(evDownloadReady, "C"), 1);
    // The same picture asked twice while pending is fetched twice.
    EXPECT_EQ(Server.RequestCount("/d.jpg"), 2);
}

TEST_F(ImageCacheTest, ExpediteMovesARequestToTheHeadAndReturnsWhenItIsReady)
{
    TestHttpServer::TRoute current;
    current.Body = "current";
    // Long enough that X is queued and expedited before the worker looks for its next request.
    current.DelayMs = 2000;
    Server.Serve("/current.jpg", current);
    for (int i = 1; i <= 3; ++i)
        Server.Serve(QString("/slow%1.jpg").arg(i), Held());
    Server.Serve("/x.jpg", "x", "image/jpeg");

    TImageCache cache("ImageCache", Folder());
    TEventRecorder events(cache);
    cache.Add("current", Url("/current.jpg"), citAvatar, ".jpg");
    ASSERT_TRUE(gvtest::WaitUntil([&] { return Server.RequestCount("/current.jpg") == 1; }));
    for (int i = 1; i <= 3; ++i)
        cache.Add(QString("slow%1").arg(i), Url(QString("/slow%1.jpg").arg(i)), citAvatar, ".jpg");
    cache.Add("X", Url("/x.jpg"), citAvatar, ".jpg");

    // Neither the head of the queue nor an unknown or current request is moved or waited for.
    EXPECT_FALSE(cache.Expedite("slow1", 10000));
    EXPECT_FALSE(cache.Expedite("unknown", 10000));
    EXPECT_FALSE(cache.Expedite("current", 10000));

    // The limit is far above what the download needs: true means it ended on success.
    EXPECT_TRUE(cache.Expedite("X", 10000));
    EXPECT_TRUE(QFileInfo::exists(cache.FileName("X", citAvatar, ".jpg")));
    ASSERT_TRUE(events.WaitForEnd("X"));
    EXPECT_EQ(events.Count(evDownloadReady, "X"), 1);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return Server.RequestCount("/slow1.jpg") == 1; }));
    QList<QByteArray> order;
    for (const TestHttpServer::TRequest& request : Server.Requests())
        order << request.Target;
    EXPECT_EQ(order, QList<QByteArray>({ "/current.jpg", "/x.jpg", "/slow1.jpg" }));

    // Expedite without a wait reorders too: slow3 comes before slow2.
    EXPECT_FALSE(cache.Expedite("slow3", 0));
    Server.ReleaseHeld();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return Server.RequestCount("/slow3.jpg") == 1; }));
    Server.ReleaseHeld();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return Server.RequestCount("/slow2.jpg") == 1; }));
    Server.ReleaseHeld();
    ASSERT_TRUE(events.WaitForEnd("slow2"));
    order.clear();
    for (const TestHttpServer::TRequest& request : Server.Requests())
        order << request.Target;
    EXPECT_EQ(order.mid(3), QList<QByteArray>({ "/slow3.jpg", "/slow2.jpg" }));
}

TEST_F(ImageCacheTest, HostileIDsAndExtensionsStayInsideTheFolder)
{
    struct TCase {
        QString ID;
        TCachedImageType ImageType;
        QString Extension;
    };
    const QList<TCase> cases = {
        { "../../x", citAvatar, ".jpg" },
        { "a/b", citAvatar, ".jpg" },
        { "a%2Fb", citAvatar, ".jpg" },
        { "a_b", citAvatar, ".jpg" },
        { "%2e%2e", citAvatar, ".jpg" },
        { "..", citAvatar, "" },
        { ".", citAvatar, "" },
        { "", citAvatar, "" },
        { "", citAvatar, ".jpg" },
        { QString::fromUtf8("nul\0x", 5), citAvatar, ".jpg" },
        { "ctl\x01\x1f\x7f", citAvatar, ".jpg" },
        { QString("\\..\\..\\y"), citAvatar, ".jpg" },
        { QString(QChar(0xD800)) + "lone", citAvatar, ".jpg" },
        { QString(5000, 'a'), citAvatar, ".jpg" },
        { QString(5000, QChar(0x00E9)), citAvatar, ".jpg" },
        { QString(5000, 'a') + "b", citAvatar, ".jpg" },
        { "1", citAttachment, ".com/../../evil" },
        { "1", citAttachment, ".png/../../../z" },
        { "1", citAttachment, "." + QString(300, 'e') },
        { "1", citAttachment, ".jpg?size=large&x=" + QString(100, 'q') },
        { "~", citAvatar, ".jpg" },
    };

    Server.Serve("/p.jpg", "picture", "image/jpeg");
    TImageCache cache("ImageCache", Folder());
    TEventRecorder events(cache);
    QSet<QString> names;
    for (const TCase& c : cases) {
        const QString name = SafeCacheName(c.ID, c.ImageType, c.Extension);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.startsWith('.'));
        EXPECT_FALSE(name.contains('/'));
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_TRUE(name.isValidUtf16());
        for (const QChar ch : name)
            EXPECT_NE(ch.category(), QChar::Other_Control);
        names.insert(name);
        EXPECT_EQ(cache.FileName(c.ID, c.ImageType, c.Extension), cache.Folder() + "/" + name);
        EXPECT_EQ(CacheFileName(Folder(), c.ID, c.ImageType, c.Extension), cache.Folder() + "/" + name);
        cache.Add(c.ID, Url("/p.jpg"), c.ImageType, c.Extension);
    }
    // Different requests never share a file.
    EXPECT_EQ(names.size(), cases.size());

    ASSERT_TRUE(gvtest::WaitUntil([&] { return events.Count(evDownloadReady) == int(cases.size()); }));
    const QString folder = QFileInfo(Folder()).canonicalFilePath();
    for (const TCase& c : cases) {
        const QFileInfo file(cache.FileName(c.ID, c.ImageType, c.Extension));
        SCOPED_TRACE(file.fileName().toStdString());
        ASSERT_TRUE(file.exists());
        EXPECT_EQ(QFileInfo(file.canonicalFilePath()).path(), folder);
    }
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), cases.size());
    EXPECT_EQ(QDir(Home.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({ "Cache" }));
    EXPECT_EQ(QDir(Home.FilePath("Cache")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList({ "Images" }));
}

TEST_F(ImageCacheTest, FolderNamesFollowTheConfiguredFolder)
{
    EXPECT_EQ(CacheFolderPath("Cache/Images/"), Home.FilePath("Cache/Images"));
    EXPECT_EQ(CacheFolderPath(Home.FilePath("x//y///")), Home.FilePath("x/y"));
    EXPECT_EQ(SafeCacheName("123", citAvatar, ".jpg"), "123.jpg");
    EXPECT_EQ(SafeCacheName("123", citAttachment, ".png"), "123_attach.png");
}

TEST_F(ImageCacheTest, OnlyItsOwnMarkedFolderIsEmptiedAtStart)
{
    Server.Serve("/a.jpg", "a", "image/jpeg");
    const auto runOnce = [&](const QString& ID) {
        TImageCache cache("ImageCache", Folder());
        TEventRecorder events(cache);
        cache.Add(ID, Url("/a.jpg"), citAvatar, ".jpg");
        return events.WaitForEnd(ID);
    };

    // A stranger's folder: used, never emptied, never marked.
    ASSERT_TRUE(Home.WriteFile("Cache/Images/stranger.txt", "keep me"));
    ASSERT_TRUE(runOnce("first"));
    ASSERT_TRUE(runOnce("second"));
    EXPECT_EQ(Home.ReadFile("Cache/Images/stranger.txt"), "keep me");
    EXPECT_TRUE(Home.Exists("Cache/Images/first.jpg"));
    EXPECT_FALSE(Home.Exists(QString("Cache/Images/") + TImageCache::MarkerFileName));

    // A folder the cache made: stale pictures and subfolders go at the next start.
    ASSERT_TRUE(QDir(Folder()).removeRecursively());
    ASSERT_TRUE(runOnce("first"));
    EXPECT_TRUE(Home.Exists(QString("Cache/Images/") + TImageCache::MarkerFileName));
    ASSERT_TRUE(Home.WriteFile("Cache/Images/sub/stale.jpg", "stale"));
    ASSERT_TRUE(runOnce("second"));
    EXPECT_FALSE(Home.Exists("Cache/Images/first.jpg"));
    EXPECT_FALSE(Home.Exists("Cache/Images/sub"));
    EXPECT_TRUE(Home.Exists("Cache/Images/second.jpg"));
}

TEST_F(ImageCacheTest, DestructionDuringAStalledDownloadIsPrompt)
{
    TestHttpServer::TRoute stall;
    stall.Body = QByteArray(5000, 's');
    stall.StallAfterBytes = 100;
    Server.Serve("/stall.jpg", stall);
    Server.Serve("/held.jpg", Held());

    for (const char* path : { "/stall.jpg", "/held.jpg" }) {
        SCOPED_TRACE(path);
        QElapsedTimer clock;
        {
            auto cache = std::make_unique<TImageCache>("ImageCache", Folder());
            cache->SetTransferTimeoutMs(120000);
            cache->Add("s", Url(path), citAvatar, ".jpg");
            cache->Add("queued", Url(path), citAvatar, ".jpg");
            ASSERT_TRUE(gvtest::WaitUntil([&] { return Server.RequestCount(path) == 1; }));
            clock.start();
        }
        // Far below the transfer time-out: the destructor aborted the download.
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_EQ(Server.RequestCount(path), 1);
        EXPECT_FALSE(QFileInfo::exists(Folder() + "/s.jpg"));
    }
}

namespace {

// Holds the worker inside its "ready" announcement until the test lets it go, as a subscriber
// that waits for the main thread does.
class TBlockingSubscriber {
public:
    explicit TBlockingSubscriber(TImageCache& Cache)
        : FCache(Cache)
    {
        FCache.EventLinks()->Add(TEventLink::Of<&TBlockingSubscriber::OnEvent>(this));
    }
    ~TBlockingSubscriber()
    {
        FCache.EventLinks()->Remove(TEventLink::Of<&TBlockingSubscriber::OnEvent>(this));
    }
    void OnEvent(int State, void* Data)
    {
        if (State != evDownloadReady || static_cast<const TItemPicture*>(Data)->ID() != "X")
            return;
        QDeadlineTimer deadline(5000);
        while (!Released && !deadline.hasExpired())
            QThread::msleep(1);
    }
    std::atomic<bool> Released { false };

private:
    TImageCache& FCache;
};

} // namespace

TEST_F(ImageCacheTest, ExpediteWakesItsWaiterBeforeSubscribersHearOfThePicture)
{
    TestHttpServer::TRoute current;
    current.Body = "current";
    current.DelayMs = 500;
    Server.Serve("/current.jpg", current);
    Server.Serve("/next.jpg", "next", "image/jpeg");
    Server.Serve("/x.jpg", "x", "image/jpeg");

    TImageCache cache("ImageCache", Folder());
    cache.Add("current", Url("/current.jpg"), citAvatar, ".jpg");
    ASSERT_TRUE(gvtest::WaitUntil([&] { return Server.RequestCount("/current.jpg") == 1; }));
    TBlockingSubscriber subscriber(cache);
    cache.Add("next", Url("/next.jpg"), citAvatar, ".jpg");
    cache.Add("X", Url("/x.jpg"), citAvatar, ".jpg");

    const bool ready = cache.Expedite("X", 3000);
    subscriber.Released = true;
    EXPECT_TRUE(ready) << "the waiter was woken only after the subscribers";
}
