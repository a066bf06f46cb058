// Saves that run out of room part-way. A file-size limit stands in for a full disk: the kernel
// lets the first bytes of a file through and refuses the rest with EFBIG, as a disk filling up
// mid-write would.
#include "TContentItem.h"
#include "TDataSourceFactories.h"
#include "TDataSourceManager.h"
#include "TLiveDataSource.h"
#include "TPlaylist.h"
#include "TPlaylistManager.h"
#include "TempAppFolder.h"
#include "TgvConfigData.h"
#include "TmkLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr rlim_t LimitBytes = 4096;

// Caps the size of every file the process writes while it lives; writes past the cap fail with
// EFBIG instead of raising SIGXFSZ. The previous limit and handler come back afterwards.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        FPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FPrevious);
        rlimit limit = FPrevious;
        limit.rlim_cur = Bytes;
        FSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FPrevious);
        std::signal(SIGXFSZ, FPreviousHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Set() const { return FSet; }

private:
    rlimit FPrevious {};
    void (*FPreviousHandler)(int) = SIG_DFL;
    bool FSet = false;
};

// One of the program's saved files: Save writes a document holding Count entries through the
// real save path; LoadedCount reads the file back with a fresh object (-1 when nothing loads).
struct TSavedFile {
    const char* FileName;
    std::function<bool(int Count)> Save;
    std::function<int()> LoadedCount;
};

const TSavedFile SavedFiles[] = {
    { "Sources.xml",
        [](int Count) {
            TDataSourceManager manager(nullptr);
            for (int i = 0; i < Count; ++i) {
                TLiveDataSource* source = manager.Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
                source->SetName(QStringLiteral("Source %1").arg(i));
                source->SetDescription(QStringLiteral("the evening show's wall of posts, number %1").arg(i));
                manager.AddDataSource(source);
            }
            return manager.SaveDataSources();
        },
        [] {
            TDataSourceManager manager(nullptr);
            manager.LoadDataSources();
            return manager.Count() ? manager.Count() : -1;
        } },
    { "Playlists.xml",
        [](int Count) {
            TPlaylistManager manager(nullptr);
            auto* playlist = new TPlaylist(&manager);
            playlist->SetName(QStringLiteral("Lower thirds"));
            manager.Add(playlist);
            for (int i = 0; i < Count; ++i) {
                auto* item = new TContentItem;
                item->SetID(QStringLiteral("post%1").arg(i));
                item->AddField(
                    QStringLiteral("text"), QStringLiteral("Words on air, <%1> & more").arg(i), ftText);
                item->AddField(QStringLiteral("name"), QStringLiteral("Viewer %1").arg(i), ftText);
                playlist->Add(item);
            }
            return manager.SavePlaylists();
        },
        [] {
            TPlaylistManager manager(nullptr);
            manager.LoadPlaylists();
            return manager.Count() == 1 ? manager.Item(0)->Count() : -1;
        } },
    { "Config.xml",
        [](int Count) {
            TgvConfigData config;
            for (int i = 0; i < Count; ++i) {
                auto* rule = new TGPIItem;
                rule->SetAction(gaAdvance);
                rule->SetBoard(1 + i % 4);
                rule->SetPin(1 + i % 8);
                rule->SetDataSource(QUuid::createUuid());
                config.AddGPIItem(rule);
            }
            return config.SaveConfiguration();
        },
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

TEST(SaveFault, DiskFullPartWayKeepsThePreviousFileWhole)
{
    constexpr int Small = 2;
    constexpr int Large = 400;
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
            TFileSizeLimit limit(LimitBytes);
            ASSERT_TRUE(limit.Set());
            EXPECT_FALSE(file.Save(Large)) << "a save that ran out of room reported success";
        }
        EXPECT_EQ(FolderEntries(folder), QStringList()) << "a failed first save left a file behind";

        ASSERT_TRUE(file.Save(Small));
        const QByteArray before = folder.ReadFile(name);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_LT(before.size(), qsizetype(LimitBytes));

        {
            TFileSizeLimit limit(LimitBytes);
            ASSERT_TRUE(limit.Set());
            EXPECT_FALSE(file.Save(Large)) << "a save that ran out of room reported success";
        }
        EXPECT_EQ(folder.ReadFile(name), before) << "the previous file was touched";
        EXPECT_EQ(file.LoadedCount(), Small);
        EXPECT_EQ(FolderEntries(folder), QStringList { name }) << "a temporary file was left behind";

        // With room again the same save goes through, and it was larger than the limit: the
        // failure above came part-way through the writing, not at opening.
        ASSERT_TRUE(file.Save(Large));
        EXPECT_GT(QFileInfo(folder.FilePath(name)).size(), qint64(LimitBytes));
        EXPECT_EQ(file.LoadedCount(), Large);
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
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const QByteArray& line) { return line.contains("Cannot save ") && line.contains(tail); }),
                  2)
            << file.FileName << "\n" << logText.toStdString();
    }
}
