#include "foundation/TmkLogFile.h"
#include "tests/support/TempAppFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

std::chrono::system_clock::time_point At(const QDateTime& Local)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(Local.toMSecsSinceEpoch()));
}

QStringList LogFiles(const QString& Folder)
{
    return QDir(Folder).entryList({ "*.log" }, QDir::Files, QDir::Name);
}

QByteArray Read(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LogFile, FileNamePerRotation)
{
    const QDateTime stamp(QDate(2026, 3, 4), QTime(10, 11, 12, 345));
    struct TCase {
        TLogRotation Rotation;
        QString Expected;
    } cases[] = {
        { lrDaily, "Base-04-03-2026.log" },
        { lrWeekly, "Base-10-2026.log" },
        { lrMonthly, "Base-2026-03.log" },
        { lrNone, "Base.log" },
        { lrSize, "Base.log" },
    };
    for (const TCase& c : cases) {
        gvtest::TempAppFolder folder;
        {
            TmkLogFile log(folder.Path() + "logs", "Base", "v1.0 build 1", c.Rotation, 31, 1 << 20);
            log.SetClock([&] { return At(stamp); });
            log.Log("hello", true);
        }
        EXPECT_EQ(LogFiles(folder.FilePath("logs")), QStringList { c.Expected }) << c.Expected.toStdString();
        const QByteArray text = Read(folder.FilePath("logs/" + c.Expected));
        EXPECT_TRUE(text.endsWith("04-03-26 10:11:12.345: hello\r\n")) << text.toStdString();
    }
}

TEST(LogFile, HeaderOnlyInAnEmptyFileAndDumpsAfterTheLine)
{
    gvtest::TempAppFolder folder;
    const QString path = folder.FilePath("logs/");
    for (int run = 0; run < 2; ++run) {
        TmkLogFile log(path, "App", "v2.0 build 7", lrNone, 0, 0);
        log.Log(QString("run %1 ünïcode").arg(run), false);
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        log.Log("empty stream", empty);
        log.Log("lines", QStringList { "one", "two" });
    }
    const QByteArray text = Read(path + "App.log");
    const QList<QByteArray> lines = text.split('\n');
    EXPECT_TRUE(lines[0].startsWith("*** App v2.0 build 7 started @ ")) << lines[0].toStdString();
    EXPECT_EQ(text.count("*** App"), 1) << "the second run appends without a header";
    EXPECT_TRUE(text.contains(": run 1 \xC3\xBCn\xC3\xAF"
                              "code\r\n"))
        << "lines are UTF-8 without a BOM";
    EXPECT_TRUE(text.contains(": empty stream\r\n[OBJECT START]\r\n\r\n[OBJECT END]\r\n"));
    EXPECT_TRUE(text.contains(": lines\r\n[OBJECT START]\r\none\r\ntwo\r\n\r\n[OBJECT END]\r\n"));
}

TEST(LogFile, MidnightOpensTheNextDaysFileWithTheRunsStartTime)
{
    gvtest::TempAppFolder folder;
    const QString path = folder.FilePath("logs/");
    QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59, 500));
    QString started;
    {
        TmkLogFile log(path, "Night", "v1", lrDaily, 31, 0);
        started = log.StartTime().toString("dd-MM-yy hh:mm:ss");
        std::atomic<qint64> clock { now.toMSecsSinceEpoch() };
        log.SetClock(
            [&] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(clock.load())); });
        log.Log("before midnight");
        clock = now.addMSecs(700).toMSecsSinceEpoch();
        log.Log("after midnight");
    }
    EXPECT_EQ(LogFiles(path), (QStringList { "Night-01-01-2027.log", "Night-31-12-2026.log" }));
    const QByteArray newDay = Read(path + "Night-01-01-2027.log");
    EXPECT_TRUE(newDay.startsWith(("*** Night v1 started @ " + started + "\r\n").toUtf8()))
        << newDay.toStdString();
    EXPECT_TRUE(newDay.contains("01-01-27 00:00:00.200: after midnight"));
    EXPECT_FALSE(newDay.contains("before midnight"));
}

TEST(LogFile, PruningKeepsTheNewestFilesWhateverTheirBaseName)
{
    gvtest::TempAppFolder folder;
    const QString path = folder.FilePath("logs/");
    QDir().mkpath(path);
    for (int i = 0; i < 31; ++i) {
        QFile old(path + QString("Other-%1.log").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        QThread::msleep(5); // distinct creation times
    }
    QFile unrelated(path + "notes.txt");
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    {
        TmkLogFile log(path, "Fresh", "v1", lrDaily, 31, 0);
        log.Log("one");
    }
    const QStringList files = LogFiles(path);
    EXPECT_EQ(files.size(), 31);
    EXPECT_FALSE(files.contains("Other-00.log")) << "the oldest file goes first";
    EXPECT_TRUE(files.contains("Other-01.log"));
    EXPECT_TRUE(QFile::exists(path + "notes.txt"));
}

TEST(LogFile, SizeRotationMovesToNumberedFiles)
{
    gvtest::TempAppFolder folder;
    const QString path = folder.FilePath("logs/");
    {
        TmkLogFile log(path, "Big", "v1", lrSize, 0, 200);
        for (int i = 0; i < 6; ++i)
            log.Log(QString(60, QChar('x')));
    }
    const QStringList files = LogFiles(path);
    EXPECT_GE(files.size(), 2);
    EXPECT_TRUE(files.contains("Big.log"));
    EXPECT_TRUE(files.contains("Big_1.log"));
}

TEST(LogFile, LiveCacheKeepsTheNewestAndOnLogSeesEveryLine)
{
    gvtest::TempAppFolder folder;
    QStringList seen;
    std::mutex seenLock;
    {
        TmkLogFile log(folder.FilePath("logs"), "Live", "v1", lrNone, 0, 0);
        log.SetLiveCacheCount(2);
        log.SetOnLog([&](const QDateTime&, const QString& Msg) {
            std::lock_guard guard(seenLock);
            seen << Msg;
        });
        for (const char* m : { "a", "b", "c" })
            log.Log(m);
        log.Stop();
        log.Lock();
        ASSERT_EQ(log.LiveCache().size(), 2);
        EXPECT_EQ(log.LiveCache()[0].Msg, "b");
        EXPECT_EQ(log.LiveCache()[1].Msg, "c");
        log.UnLock();
    }
    EXPECT_EQ(seen, (QStringList { "a", "b", "c" }));
}

TEST(LogFile, ProcessLogInitOnceAndSilentOutsideItsLife)
{
    gvtest::TempAppFolder folder;
    const QString path = folder.FilePath("logs/");
    Log("before init");
    ASSERT_TRUE(InitLog(path, "Proc", "v1", lrNone, 31, 0, false));
    EXPECT_FALSE(InitLog(folder.FilePath("other/"), "Other", "v2", lrNone, 31, 0, false));
    Log("inside");
    ShutdownLog();
    Log("after shutdown");
    ShutdownLog();
    const QByteArray text = Read(path + "Proc.log");
    EXPECT_TRUE(text.contains(": inside\r\n"));
    EXPECT_FALSE(text.contains("before init"));
    EXPECT_FALSE(text.contains("after shutdown"));
    EXPECT_FALSE(QDir(folder.FilePath("other")).exists());
}

// A flood of messages stops at the bound with a last line; the next day's file starts afresh, and
// a run started later the same day adds nothing to the full file.
TEST(LogFile, ADaysFileStopsAtItsBoundWithALastLineSayingSo)
{
    gvtest::TempAppFolder folder;
    const QString path = folder.FilePath("logs/");
    const qint64 bound = 3 * 1024 * 1024;
    const QDateTime day(QDate(2027, 1, 5), QTime(10, 0));
    std::atomic<qint64> clock { day.toMSecsSinceEpoch() };
    const auto run = [&](int Lines) {
        TmkLogFile log(path, "Flood", "v1", lrDaily, 31, 0);
        log.SetFileBound(bound);
        log.SetClock(
            [&] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(clock.load())); });
        for (int i = 0; i < Lines; ++i)
            log.Log(QStringLiteral("refused a wrong token from 127.0.0.%1 ").arg(i % 250) + QString(60, 'x'));
    };
    run(100000);
    run(10);
    const QByteArray full = Read(path + "Flood-05-01-2027.log");
    EXPECT_LE(full.size(), bound);
    EXPECT_GT(full.size(), bound - 1024);
    const QList<QByteArray> lines = full.trimmed().split('\n');
    EXPECT_TRUE(lines.last().contains("*** This log file reached its bound of 3 MB"))
        << lines.last().toStdString();
    EXPECT_EQ(full.count("reached its bound"), 1) << "the later run wrote into the full file";

    clock = day.addDays(1).toMSecsSinceEpoch();
    run(10);
    const QByteArray next = Read(path + "Flood-06-01-2027.log");
    EXPECT_EQ(next.count("refused a wrong token"), 10);
}
