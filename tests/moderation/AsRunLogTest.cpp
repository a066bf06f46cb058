// The as-run file: its records read back whole, day files, the export of a range, and a process
// killed with SIGKILL while it writes.
#include "moderation/Csv.h"
#include "moderation/TAsRunLog.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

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

TEST(Csv, FieldsComeBackAsTheyWereWritten)
{
    const QList<QStringList> records { { "plain", "", "with, comma" },
        { "\"quoted\"", "line\r\nbreak", "\u00DF\u2019\u4E2D" }, { "" } };
    QByteArray data;
    for (const QStringList& record : records)
        data += CsvRecord(record);
    EXPECT_EQ(CsvRecord(records[0]), "plain,,\"with, comma\"\r\n");
    EXPECT_EQ(CsvRecords(data), records);
    // A write torn inside a quoted field is no record; a last record without its line end is.
    EXPECT_EQ(CsvRecords("a,b\r\nc,\"d"), QList<QStringList>({ { "a", "b" } }));
    EXPECT_EQ(CsvRecords("a,b\r\nc,d"), QList<QStringList>({ { "a", "b" }, { "c", "d" } }));
}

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
