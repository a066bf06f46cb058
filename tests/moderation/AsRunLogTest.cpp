// The as-run file: its records read back whole, day files, the export of a range, and a process
// killed with SIGKILL while it writes.
#include "content/TSaveStatus.h"
#include "foundation/Csv.h"
#include "moderation/TAsRunLog.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TmpfsAppFolder.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

using gvtest::TempAppFolder;

namespace {

TAsRunEntry MakeEntry(const QDateTime& Time, const QString& Text)
{
    return { Time, "on air", "LowerThird", "News", "id-" + Text, "@ann", Text, "operator", QString() };
}

QStringList Texts(const QList<TAsRunEntry>& Entries)
{
    QStringList texts;
    for (const TAsRunEntry& entry : Entries)
        texts << entry.Text;
    return texts;
}

} // namespace

TEST(AsRunLog, EntriesGoToTheFileOfTheirLocalDayAndARangeExportsAcrossDays)
{
    TempAppFolder home;
    TAsRunLog log;
    const QDateTime noon = QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toUTC();
    for (int hour : { 0, 13, 24, 36 })
        ASSERT_TRUE(log.Append(MakeEntry(noon.addSecs(hour * 3600), QString::number(hour))));
    EXPECT_TRUE(home.ReadFile("logs/asrun-2026-03-01.csv").startsWith("UTC,Local,Event,"));
    EXPECT_EQ(Texts(TAsRunLog::ReadDay(QDate(2026, 3, 1))), QStringList({ "0" }));
    EXPECT_EQ(Texts(TAsRunLog::ReadDay(QDate(2026, 3, 2))), QStringList({ "13", "24" }));
    const QList<TAsRunEntry> range = TAsRunLog::Read(noon.addSecs(3600), noon.addSecs(36 * 3600));
    EXPECT_EQ(Texts(range), QStringList({ "13", "24" })) << "from inclusive, to exclusive";
    QString error;
    ASSERT_TRUE(TAsRunLog::Export(range, home.FilePath("export.csv"), error)) << error.toStdString();
    const QList<QStringList> exported = CsvRecords(home.ReadFile("export.csv"));
    ASSERT_EQ(exported.size(), 3);
    EXPECT_EQ(exported[0], TAsRunLog::Header());
    EXPECT_EQ(exported[1][0], noon.addSecs(13 * 3600).toString(Qt::ISODateWithMs));
    EXPECT_EQ(exported[1][1], noon.addSecs(13 * 3600).toLocalTime().toString("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_FALSE(TAsRunLog::Export(range, home.FilePath("missing/folder/export.csv"), error));
}

// The writer of the kill test: runs only as the child that test starts.
TEST(AsRunLogChild, WritesUntilKilled)
{
    if (qEnvironmentVariableIsEmpty("GV_ASRUN_CHILD"))
        GTEST_SKIP() << "runs only as the child of AsRunLog.EveryLineWrittenBeforeAKillIsThereAndWhole";
    TAsRunLog log;
    for (int i = 0;; ++i) {
        const QString text
            = QStringLiteral("post %1, \"quoted\" and long ").arg(i) + QString(200, QChar(0x4E2D));
        if (log.Append(MakeEntry(QDateTime::currentDateTimeUtc(), text)))
            printf("%d\n", i);
        fflush(stdout);
    }
}

TEST(AsRunLog, EveryLineWrittenBeforeAKillIsThereAndWhole)
{
    TempAppFolder home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GV_ASRUN_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.start(
        QCoreApplication::applicationFilePath(), { "--gtest_filter=AsRunLogChild.WritesUntilKilled" });
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray reported;
    ASSERT_TRUE(gvtest::WaitUntil(
        [&] {
            child.waitForReadyRead(50);
            reported += child.readAllStandardOutput();
            return reported.count('\n') > 2000;
        },
        60000));
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    reported += child.readAllStandardOutput();
    // The last number the child saw written; a line cut off in the pipe does not count.
    const QList<QByteArray> numbers = reported.left(reported.lastIndexOf('\n')).split('\n');
    const int lastReported = numbers.last().toInt();

    const QList<TAsRunEntry> entries = TAsRunLog::ReadDay(QDate::currentDate());
    const QList<QStringList> records
        = CsvRecords(home.ReadFile("logs/asrun-" + QDate::currentDate().toString("yyyy-MM-dd") + ".csv"));
    ASSERT_GT(entries.size(), lastReported);
    EXPECT_LE(records.size() - 1 - entries.size(), 1) << "at most the line under way at the kill is cut";
    for (int i = 0; i < entries.size(); ++i)
        ASSERT_TRUE(entries[i].Text.startsWith(QStringLiteral("post %1, \"quoted\" and long ").arg(i))) << i;
}

namespace {

// A way the disk refuses the as-run file: Break starts it (false: the case cannot run here, with
// why in Skip), Mend ends it.
struct TAsRunFault {
    const char* Name;
    const char* Reason;
    // Entries appended while the disk refuses.
    int Entries;
    std::function<bool(const QString& File, std::string& Skip)> Break;
    std::function<void(const QString& File)> Mend;
};

std::unique_ptr<gvtest::TmpfsAppFolder> GTmpfs;
std::unique_ptr<gvtest::FileSizeLimit> GLimit;

const TAsRunFault AsRunFaults[] = {
    // A real disk that fills up part-way through a record.
    { "FullTmpfs", "No space left on device", 40,
        [](const QString&, std::string& Skip) {
            if (!GTmpfs->Mounted()) {
                Skip = "no tmpfs can be mounted here (it needs root): " + GTmpfs->Error().toStdString();
                return false;
            }
            return GTmpfs->Fill(0);
        },
        [](const QString&) { GTmpfs->Unfill(); } },
    // Without root: a file-size cap half-way through the next record.
    { "FileSizeCap", "File too large", 40,
        [](const QString& File, std::string& Skip) {
            GLimit = std::make_unique<gvtest::FileSizeLimit>(rlim_t(QFileInfo(File).size() + 700));
            if (!GLimit->Set())
                Skip = "the file-size limit cannot be set";
            return GLimit->Set();
        },
        [](const QString&) { GLimit.reset(); } },
    // Without root: the day's file is the full device, for more entries than wait.
    { "DevFull", "No space left on device", TAsRunLog::MaxUnwritten + 5,
        [](const QString& File, std::string&) {
            return QFile::remove(File) && QFile::link(QStringLiteral("/dev/full"), File);
        },
        [](const QString& File) { QFile::remove(File); } },
};

class AsRunLogOnAFailingDisk : public testing::TestWithParam<int> { };

} // namespace

TEST_P(AsRunLogOnAFailingDisk, EveryEntryIsWholeAndThoseThatWaitedFollowInOrder)
{
    const TAsRunFault& fault = AsRunFaults[GetParam()];
    GTmpfs = std::make_unique<gvtest::TmpfsAppFolder>(16 * 1024 * 1024);
    const LogCapture log;
    TSaveStatus status;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QString file = TAsRunLog::FileName(start.toLocalTime().date());
    const QString long700 = QString(700, QLatin1Char('x'));
    int next = 0;
    // The same moment for every entry: the file of one day, however long the test takes.
    const auto appendTo = [&](TAsRunLog& AsRun) {
        return AsRun.Append(MakeEntry(start, QStringLiteral("%1 ").arg(next++) + long700));
    };
    {
        TAsRunLog before(&status);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(appendTo(before));
    }
    {
        TAsRunLog asRun(&status);
        const auto append = [&] { return appendTo(asRun); };
        std::string skip;
        if (!fault.Break(file, skip))
            GTEST_SKIP() << skip;
        // A full disk may still take what fits in the file's last block: once one entry waits,
        // every later one waits behind it.
        int taken = 0;
        for (int i = 0; i < fault.Entries; ++i) {
            if (append()) {
                ASSERT_EQ(taken, i) << "an entry was written past one that waits";
                ++taken;
            }
        }
        ASSERT_LT(taken, 5);
        const int waiting = std::min(fault.Entries - taken, TAsRunLog::MaxUnwritten);
        EXPECT_EQ(asRun.Unwritten(), waiting);
        EXPECT_EQ(asRun.Dropped(), fault.Entries - taken - waiting);
        EXPECT_TRUE(status.Failing(QDir::toNativeSeparators(file))) << "the warning bar does not show it";
        const auto reasonLines = [&] {
            std::vector<QString> lines;
            for (const QString& line : log.LinesContaining(fault.Reason))
                if (line.startsWith("As-run log: "))
                    lines.push_back(line);
            return lines;
        };
        EXPECT_TRUE(gvtest::WaitUntil([&] { return !reasonLines().empty(); }));
        EXPECT_EQ(reasonLines().size(), 1u) << "the system's reason, once";
        // What reached the file meanwhile is whole.
        if (!QFileInfo(file).isSymLink()) {
            const QByteArray bytes = GTmpfs->ReadFile(QDir(GTmpfs->Path()).relativeFilePath(file));
            EXPECT_EQ(TAsRunLog::ReadDay(start.toLocalTime().date()).size(), CsvRecords(bytes).size() - 1);
            EXPECT_TRUE(bytes.endsWith("\r\n")) << "a record was cut";
        }

        fault.Mend(file);
        ASSERT_TRUE(gvtest::WaitUntil([&] { return asRun.Unwritten() == 0; }, 30000));
        EXPECT_TRUE(append());
        EXPECT_FALSE(status.Failing(QDir::toNativeSeparators(file)));
    }
    const QList<TAsRunEntry> entries = TAsRunLog::ReadDay(start.toLocalTime().date());
    const int dropped = std::max(0, fault.Entries - TAsRunLog::MaxUnwritten);
    // The device replaced the file of the first three.
    const bool replaced = QString(fault.Name) == "DevFull";
    ASSERT_EQ(entries.size(), (replaced ? 0 : 3) + fault.Entries - dropped + 1);
    const int first = replaced ? 3 + dropped : 0;
    for (int i = 0; i < entries.size(); ++i)
        ASSERT_TRUE(entries[i].Text.startsWith(QStringLiteral("%1 ").arg(first + i))) << i;
    const QList<QStringList> records
        = CsvRecords(GTmpfs->ReadFile(QDir(GTmpfs->Path()).relativeFilePath(file)));
    EXPECT_EQ(records.size(), entries.size() + 1) << "a record was torn";
    GTmpfs.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, AsRunLogOnAFailingDisk, testing::Range(0, int(std::size(AsRunFaults))),
    [](const testing::TestParamInfo<int>& Info) { return std::string(AsRunFaults[Info.param].Name); });
