// Saves that run out of room part-way. A file-size limit stands in for a full disk: the kernel
// lets the first bytes of a file through and refuses the rest with EFBIG, as a disk filling up
// mid-write would.
#include "foundation/AtomicFile.h"
#include "foundation/TXMLUnicode.h"
#include "foundation/TmkLogFile.h"
#include "tests/reliability/ProgramFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TmpfsAppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr rlim_t LimitBytes = 4096;

// One of the program's saved files: Save writes a document holding Count entries through the
// real save path; LoadedCount reads the file back with a fresh object (-1 when nothing loads).
// Medium entries make a file of 10 to 15 KB: more than a few KB, less than Qt's write buffer.
struct TSavedFile {
    const char* FileName;
    int Medium;
    std::function<bool(int Count)> Save;
    std::function<int()> LoadedCount;
};

const TSavedFile SavedFiles[] = {
    { "Sources.xml", 19, reliabilitytest::SaveSources,
        [] {
            TDataSourceManager manager(nullptr);
            manager.LoadDataSources();
            return manager.Count() ? manager.Count() : -1;
        } },
    { "Playlists.xml", 55, reliabilitytest::SavePlaylist,
        [] {
            TPlaylistManager manager(nullptr);
            manager.LoadPlaylists();
            return manager.Count() == 1 ? manager.Item(0)->Count() : -1;
        } },
    { "Config.xml", 100, reliabilitytest::SaveRules,
        [] {
            TgvConfigData config;
            config.LoadConfiguration();
            return config.GPICount() ? config.GPICount() : -1;
        } },
};

QStringList FolderEntries(const gvtest::TempAppFolder& Folder)
{
    return QDir(Folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The data sources and rundowns of these tests need the process host.
using SaveFault = gvtest::THostTest;

TEST_F(SaveFault, DiskFullPartWayKeepsThePreviousFileWhole)
{
    constexpr int small = 2;
    constexpr int large = 400;
    // The log lives outside the application folder, whose entries are checked below.
    QTemporaryDir logs;
    ASSERT_TRUE(InitLog(logs.path() + QStringLiteral("/"), QStringLiteral("savefault"), QStringLiteral("v1"),
        lrDaily, 0, 0, false));
    for (const TSavedFile& file : SavedFiles) {
        SCOPED_TRACE(file.FileName);
        gvtest::TempAppFolder folder;
        const QString name = QString::fromLatin1(file.FileName);

        // A first save that fails leaves no file at all, not a stub.
        {
            gvtest::FileSizeLimit limit(LimitBytes);
            ASSERT_TRUE(limit.Set());
            EXPECT_FALSE(file.Save(large)) << "a save that ran out of room reported success";
        }
        EXPECT_EQ(FolderEntries(folder), QStringList()) << "a failed first save left a file behind";

        ASSERT_TRUE(file.Save(small));
        const QByteArray before = folder.ReadFile(name);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_LT(before.size(), qsizetype(LimitBytes));

        {
            gvtest::FileSizeLimit limit(LimitBytes);
            ASSERT_TRUE(limit.Set());
            EXPECT_FALSE(file.Save(large)) << "a save that ran out of room reported success";
        }
        EXPECT_EQ(folder.ReadFile(name), before) << "the previous file was touched";
        EXPECT_EQ(file.LoadedCount(), small);
        EXPECT_EQ(FolderEntries(folder), QStringList { name }) << "a temporary file was left behind";

        // With room again the same save goes through, and it was larger than the limit: the
        // failure above came part-way through the writing, not at opening.
        ASSERT_TRUE(file.Save(large));
        EXPECT_GT(QFileInfo(folder.FilePath(name)).size(), qint64(LimitBytes));
        EXPECT_EQ(file.LoadedCount(), large);
    }

    // Each failure was logged with the file's name, for support to find after a silent save.
    ShutdownLog();
    QByteArray logText;
    for (const QString& entry : QDir(logs.path()).entryList(QDir::Files)) {
        QFile log(logs.filePath(entry));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        logText += log.readAll();
    }
    for (const TSavedFile& file : SavedFiles) {
        const QByteArray tail = QByteArray("/") + file.FileName + ": ";
        const QList<QByteArray> lines = logText.split('\n');
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                [&](const QByteArray& line) { return line.contains("Cannot save ") && line.contains(tail); }),
            2)
            << file.FileName << "\n"
            << logText.toStdString();
    }
}

// A small file fits Qt's write buffer whole, so nothing reaches the disk before the commit, which
// reports success even when those bytes then find no room. With no room at all and with a few KB,
// such a save fails, the previous file stays byte for byte, and the log and the document give the
// system's reason.
TEST_F(SaveFault, SmallSaveWithoutRoomKeepsThePreviousFileWhole)
{
    constexpr int small = 2;
    const LogCapture log;
    for (const TSavedFile& file : SavedFiles) {
        for (const rlim_t limit : { rlim_t(0), rlim_t(4096) }) {
            SCOPED_TRACE(std::string(file.FileName) + " with room for " + std::to_string(limit) + " bytes");
            gvtest::TempAppFolder folder;
            const QString name = QString::fromLatin1(file.FileName);
            ASSERT_TRUE(file.Save(file.Medium));
            const qint64 medium = QFileInfo(folder.FilePath(name)).size();
            ASSERT_GT(medium, 10 * 1024);
            ASSERT_LT(medium, 15 * 1024);
            ASSERT_TRUE(file.Save(small));
            const QByteArray before = folder.ReadFile(name);
            {
                gvtest::FileSizeLimit limited(limit);
                ASSERT_TRUE(limited.Set());
                EXPECT_FALSE(file.Save(file.Medium)) << "a save that found no room reported success";
            }
            EXPECT_EQ(folder.ReadFile(name), before) << "the previous file was touched";
            EXPECT_EQ(FolderEntries(folder), QStringList { name }) << "a temporary file was left behind";
            EXPECT_TRUE(log.WaitForLine(
                QStringLiteral("Cannot save %1: %2").arg(folder.FilePath(name), SystemErrorText(EFBIG))));
        }
    }
    // Callers read the same reason from the document.
    gvtest::TempAppFolder folder;
    TXMLUnicode xml;
    xml.CreateElement(QStringLiteral("playlists"), QStringLiteral("words"));
    xml.CloseElement();
    gvtest::FileSizeLimit limited(0);
    ASSERT_TRUE(limited.Set());
    EXPECT_FALSE(xml.SaveToFile(folder.FilePath(QStringLiteral("Playlists.xml"))));
    EXPECT_EQ(xml.LastError(), SystemErrorText(EFBIG));
}

// The same on a file system that really runs full (a tmpfs of the test's own, which needs root).
TEST_F(SaveFault, FullFileSystemKeepsThePreviousFileWhole)
{
    constexpr int small = 2;
    const LogCapture log;
    for (const TSavedFile& file : SavedFiles) {
        SCOPED_TRACE(file.FileName);
        gvtest::TmpfsAppFolder folder(1024 * 1024);
        if (!folder.Mounted())
            GTEST_SKIP()
                << "no tmpfs can be mounted here (" << folder.Error().toStdString()
                << "; it needs root): SmallSaveWithoutRoomKeepsThePreviousFileWhole covers the same path";
        const QString name = QString::fromLatin1(file.FileName);
        ASSERT_TRUE(file.Save(small));
        const QByteArray before = folder.ReadFile(name);
        for (const qint64 free : { 0, 8 * 1024 }) {
            SCOPED_TRACE(std::to_string(free) + " bytes free");
            ASSERT_TRUE(folder.Fill(free));
            EXPECT_FALSE(file.Save(file.Medium)) << "a save that found no room reported success";
            EXPECT_EQ(folder.ReadFile(name), before) << "the previous file was touched";
            QStringList entries = QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden);
            entries.removeOne(QString::fromLatin1(gvtest::TmpfsAppFolder::FillerName));
            EXPECT_EQ(entries, QStringList { name }) << "a temporary file was left behind";
            EXPECT_TRUE(log.WaitForLine(
                QStringLiteral("Cannot save %1: %2").arg(folder.FilePath(name), SystemErrorText(ENOSPC))));
            folder.Unfill();
        }
        ASSERT_TRUE(file.Save(file.Medium));
        EXPECT_EQ(file.LoadedCount(), file.Medium);
    }
}
