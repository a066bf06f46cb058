/*
 * Checks the bytes TSimpleExceptionLog leaves on disk: stamp blocks, line endings, indentation and
 * separators. WriteStamp opens the file when needed, while Write has an effect only on an open
 * log, so tests stamp or call OpenLog first and close before reading the file back.
 */
#include "monitor/ExceptionReport.h"
#include "monitor/TSimpleExceptionLog.h"
#include "tests/support/TempAppFolder.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Splits at LF only, so the CR stays on each line and the tests can see it. The LF at the end
// would give one empty piece more, which is removed.
QList<QByteArray> Lines(const QByteArray& Bytes)
{
    QList<QByteArray> lines = Bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(SimpleExceptionLog, DefaultFileLiesInTheApplicationFolder)
{
    gvtest::TempAppFolder folder;
    // Constructing the log only settles its file name; nothing is opened or created.
    const TSimpleExceptionLog log;
    EXPECT_EQ(log.LogFileName(), folder.FilePath("test_monitor_error.log"));
    EXPECT_FALSE(log.LogOpen());
    EXPECT_FALSE(folder.Exists("test_monitor_error.log"));
}

TEST(SimpleExceptionLog, FirstStampInAnEmptyLogStartsWithTheBorderLaterOnesWithAnEmptyLine)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.WriteFile("errors.log", ""));
    TSimpleExceptionLog log(folder.FilePath("errors.log"));
    log.WriteStamp(0);
    log.Write("first report");
    log.CloseLog();
    // Re-stamping while the file is still open also separates the blocks.
    log.WriteStamp(0);
    log.WriteStamp(0);
    log.CloseLog();

    const QList<QByteArray> lines = Lines(folder.ReadFile("errors.log"));
    // Three stamp lines and the report make 4, and each later stamp adds an empty line and three
    // more: 4 + 4 + 4 = 12. The empty lines are therefore at 4 and 8.
    ASSERT_EQ(lines.size(), 12);
    const QByteArray border = QByteArray(100, '=') + "\r";
    EXPECT_EQ(lines[0], border);
    EXPECT_EQ(lines[3], "first report\r");
    for (const int emptyAt : { 4, 8 }) {
        EXPECT_EQ(lines[emptyAt], "\r");
        EXPECT_EQ(lines[emptyAt + 1], border);
    }
}

TEST(SimpleExceptionLog, StampLinesHaveTheSeparatorLength)
{
    gvtest::TempAppFolder folder;
    // 0 selects the default of 100, and smaller lengths are raised to 20.
    const struct {
        int SeparatorLen, Expected;
    } cases[] = { { 0, 100 }, { 5, 20 }, { 20, 20 }, { 150, 150 } };
    for (const auto& c : cases) {
        const QString name = QString("stamp%1.log").arg(c.SeparatorLen);
        TSimpleExceptionLog log(folder.FilePath(name));
        log.WriteStamp(c.SeparatorLen);
        log.CloseLog();
        const QList<QByteArray> lines = Lines(folder.ReadFile(name));
        ASSERT_EQ(lines.size(), 3) << c.SeparatorLen;
        EXPECT_EQ(lines[0], QByteArray(c.Expected, '=') + "\r");
        EXPECT_EQ(lines[2], lines[0]);
        const QString stamp = QString::fromUtf8(lines[1].chopped(1));
        ASSERT_TRUE(stamp.startsWith("= ") && stamp.endsWith(" =")) << stamp.toStdString();
        // Removes the two characters of frame at each end, then the padding after the date.
        const QString when = stamp.mid(2, stamp.size() - 4).trimmed();
        EXPECT_FALSE(when.isEmpty());
        // Left-aligned in a field of L - 4, so the line is L long unless the date is longer.
        EXPECT_TRUE(stamp.startsWith("= " + when));
        EXPECT_EQ(stamp.size(), qMax(c.Expected, int(when.size()) + 4)) << stamp.toStdString();
    }
}

TEST(SimpleExceptionLog, WriteSplitsIndentsTrimsAndEndsLinesWithCrLf)
{
    gvtest::TempAppFolder folder;
    TSimpleExceptionLog log(folder.FilePath("w.log"));
    log.Write("not open yet");
    log.OpenLog();
    // CR LF, a lone CR and a lone LF each end one line, and blanks at line ends are dropped. The
    // final LF adds no empty line.
    log.Write(QString::fromUtf8("one  \r\ntwo\rthree\t\nfour ✓\n"), 2);
    // Leaves no trace in the file, not even an empty line.
    log.Write("");
    log.Write(QStringList { "a", "b\nc" });
    log.CloseLog();
    log.Write("closed again");
    EXPECT_EQ(folder.ReadFile("w.log"),
        QString::fromUtf8("  one\r\n  two\r\n  three\r\n  four ✓\r\na\r\nb\r\nc\r\n").toUtf8());
}

TEST(SimpleExceptionLog, UnopenableFileWritesNothingAndFailsQuietly)
{
    gvtest::TempAppFolder folder;
    // The folder does not exist and must not be created. Each call simply returns, so a failing
    // log can't disturb the reporting of an exception.
    TSimpleExceptionLog log(folder.FilePath("missing-folder/errors.log"));
    log.WriteStamp(0);
    log.Write("lost");
    EXPECT_FALSE(log.LogOpen());
    log.CloseLog();
    EXPECT_FALSE(folder.Exists("missing-folder"));
}
