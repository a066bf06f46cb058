// The damaged-file table: each of the program's files, damaged in each way a file gets damaged,
// is loaded as start-up loads it and saved as exit saves it. The operator's bytes survive, in the
// file or in its ".unreadable-" copy, and the operator is told once.
#include "content/TListFileSaver.h"
#include "foundation/TUnreadableFiles.h"
#include "moderation/TApprovalStore.h"
#include "moderation/TModerationFilters.h"
#include "tests/reliability/ProgramFiles.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TmpfsAppFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Entries = 6;
// IDs of different lengths, so that a file cut at a fraction of its size ends inside a line.
QString DecisionID(int Index)
{
    return QStringLiteral("post-%1").arg(Index * 37);
}

const QUuid ReleasedFrom(QStringLiteral("{6F1C0D2E-8A44-4B7B-9C1E-2D3F4A5B6C7D}"));

// One of the program's files with its real loader and saver.
struct TProgramFile {
    const char* FileName;
    // Writes a good file of Count entries through the program's own save.
    std::function<bool(int Count)> SaveGood;
    // Loads as start-up does, then saves as exit does: the entries loaded and the save's result.
    std::function<std::pair<int, bool>()> LoadAndSave;
    // A whole document of another shape.
    QByteArray OtherShape;
};

const TProgramFile ProgramFiles[] = {
    { "Sources.xml", reliabilitytest::SaveSources,
        [] {
            TDataSourceManager manager(nullptr);
            manager.LoadDataSources();
            return std::pair(manager.Count(), manager.SaveDataSources());
        },
        "<?xml version=\"1.0\" "
        "encoding=\"UTF-8\"?>\r\n<playlists>\r\n<playlist><name>A</name></playlist>\r\n</playlists>" },
    { "Playlists.xml", reliabilitytest::SavePlaylist,
        [] {
            TPlaylistManager manager(nullptr);
            manager.LoadPlaylists();
            return std::pair(manager.Count() ? manager.Item(0)->Count() : 0, manager.SavePlaylists());
        },
        "<?xml version=\"1.0\" "
        "encoding=\"UTF-8\"?>\r\n<sources>\r\n<source><fcc>1414092628</fcc></source>\r\n</sources>" },
    { "Config.xml", reliabilitytest::SaveRules,
        [] {
            TgvConfigData config;
            config.LoadConfiguration();
            return std::pair(config.GPICount(), config.SaveConfiguration());
        },
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings><gpi><rule/></gpi></settings>" },
    { "Approvals.csv",
        [](int Count) {
            TApprovalStore approvals;
            bool written = true;
            for (int i = 0; i < Count; ++i)
                written &= approvals.Record(DecisionID(i), apRejected);
            // No decision still writes the file, as the first decision of a show does.
            return written && (Count > 0 || QFile(TApprovalStore::FileName()).open(QIODevice::WriteOnly));
        },
        [] {
            TApprovalStore approvals;
            approvals.Load();
            int rejected = 0;
            for (int i = 0; i < Entries; ++i)
                rejected += approvals.Decision(DecisionID(i)) == apRejected;
            return std::pair(rejected, !approvals.Saver().Pending() || approvals.Saver().SaveNow());
        },
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<filters/>\r\n" },
    { "Filters.xml",
        [](int Count) {
            TPostFilter filter;
            for (int i = 0; i < Count; ++i)
                filter.Release(ReleasedFrom, QStringLiteral("post-%1").arg(i));
            QString error;
            return filter.Save(error);
        },
        [] {
            TModerationFilters filters;
            int released = 0;
            for (int i = 0; i < Entries; ++i)
                released += filters.Filter().IsReleased(QStringLiteral("post-%1").arg(i));
            QString error;
            return std::pair(released, !filters.Saver().Pending() || filters.Save(error));
        },
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<authors><blocked/></authors>\r\n" },
};

QByteArray RandomBytes(qsizetype Size, quint32 Seed)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    QRandomGenerator random(Seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), Size / 4);
    return bytes;
}

QByteArray FiftyMegabytesOfJunk()
{
    static const QByteArray junk = RandomBytes(64 * 1024, 50).repeated(800);
    return junk;
}

enum TFolderState { fsWritable, fsReadOnlyFile, fsReadOnlyFolder };

// A kind of damage: the bytes it leaves from a good file, what of the good file's entries
// still loads, and how the file or its folder is protected.
struct TDamage {
    const char* Name;
    std::function<QByteArray(const QByteArray& Good, const TProgramFile& File)> Bytes;
    // Entries that load: all, some (at least one, not all), or none.
    enum { All, Some, None } Loaded;
    TFolderState Folder;
};

const TDamage Damages[] = {
    { "Garbage", [](const QByteArray&, const TProgramFile&) { return RandomBytes(4096, 7); }, TDamage::None,
        fsWritable },
    { "WrongShape", [](const QByteArray&, const TProgramFile& File) { return File.OtherShape; },
        TDamage::None, fsWritable },
    { "Truncated", [](const QByteArray& Good, const TProgramFile&) { return Good.left(Good.size() * 2 / 3); },
        TDamage::Some, fsWritable },
    { "FiftyMegabytesOfJunk",
        [](const QByteArray& Good, const TProgramFile&) { return Good + FiftyMegabytesOfJunk(); },
        TDamage::All, fsWritable },
    { "ReadOnlyFile", [](const QByteArray& Good, const TProgramFile&) { return Good.left(Good.size() / 2); },
        TDamage::Some, fsReadOnlyFile },
    { "ReadOnlyFolder",
        [](const QByteArray& Good, const TProgramFile&) { return Good.left(Good.size() / 2); }, TDamage::Some,
        fsReadOnlyFolder },
};

QStringList Copies(const QString& Folder, const QString& Name)
{
    return QDir(Folder).entryList({ Name + QStringLiteral(".unreadable-*") });
}

// The application folder of one case: on a tmpfs of its own when the folder must be read-only to
// root too (a mode does not stop root), else a plain temporary folder made read-only by its mode.
class TCaseFolder {
public:
    explicit TCaseFolder(bool ReadOnlyForRoot)
    {
        if (ReadOnlyForRoot)
            FTmpfs = std::make_unique<gvtest::TmpfsAppFolder>(64 * 1024 * 1024);
        else
            FPlain = std::make_unique<gvtest::TempAppFolder>();
    }
    gvtest::TempAppFolder& Folder() { return FTmpfs ? *FTmpfs : *FPlain; }
    gvtest::TmpfsAppFolder* Tmpfs() { return FTmpfs.get(); }

    bool SetFolderReadOnly(bool ReadOnly)
    {
        if (FTmpfs)
            return FTmpfs->SetReadOnly(ReadOnly);
        return QFile::setPermissions(Folder().Path(),
            ReadOnly ? QFile::ReadOwner | QFile::ExeOwner
                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    std::unique_ptr<gvtest::TmpfsAppFolder> FTmpfs;
    std::unique_ptr<gvtest::TempAppFolder> FPlain;
};

class DamagedFile : public testing::TestWithParam<std::tuple<int, int>> {
protected:
    gvtest::TempAppFolder HostFolder;
    gvtest::TTestHost Host;
};

} // namespace

// The data sources and rundowns of these tests need the process host.
using DamagedFileTable = gvtest::THostTest;

TEST_P(DamagedFile, TheBytesSurviveAndTheOperatorIsTold)
{
    const TProgramFile& file = ProgramFiles[std::get<0>(GetParam())];
    const TDamage& damage = Damages[std::get<1>(GetParam())];
    const QString name = QString::fromLatin1(file.FileName);
    const bool root = ::geteuid() == 0;
    TCaseFolder caseFolder(damage.Folder == fsReadOnlyFolder && root);
    if (caseFolder.Tmpfs() && !caseFolder.Tmpfs()->Mounted())
        GTEST_SKIP() << "a read-only folder does not stop root, and no read-only tmpfs can be mounted here ("
                     << caseFolder.Tmpfs()->Error().toStdString() << ")";
    gvtest::TempAppFolder& folder = caseFolder.Folder();
    const QString path = folder.FilePath(name);
    TUnreadableFiles::TakeMessages();

    ASSERT_TRUE(file.SaveGood(Entries));
    const QByteArray damaged = damage.Bytes(folder.ReadFile(name), file);
    ASSERT_TRUE(folder.WriteFile(name, damaged));
    if (damage.Folder == fsReadOnlyFile) {
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    if (damage.Folder == fsReadOnlyFolder) {
        ASSERT_TRUE(caseFolder.SetFolderReadOnly(true));
    }

    const auto [loaded, saved] = file.LoadAndSave();

    switch (damage.Loaded) {
    case TDamage::All:
        EXPECT_EQ(loaded, Entries);
        break;
    case TDamage::Some:
        EXPECT_GT(loaded, 0);
        EXPECT_LT(loaded, Entries);
        break;
    case TDamage::None:
        EXPECT_EQ(loaded, 0);
        break;
    }
    const QStringList messages = TUnreadableFiles::TakeMessages();
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Cannot read \"%1\" completely: ").arg(path)))
        << messages[0].toStdString();
    const QStringList copies = Copies(folder.Path(), name);

    if (damage.Folder == fsReadOnlyFolder) {
        // Nothing can be moved or written: the file stays as it was, and the save says so.
        EXPECT_TRUE(copies.isEmpty());
        EXPECT_FALSE(saved);
        EXPECT_EQ(folder.ReadFile(name), damaged);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("could not be moved aside")))
            << messages[0].toStdString();
        // Writable again, the next save first moves the damaged file aside, then writes.
        ASSERT_TRUE(caseFolder.SetFolderReadOnly(false));
        EXPECT_TRUE(file.LoadAndSave().second);
        ASSERT_EQ(Copies(folder.Path(), name).size(), 1);
        EXPECT_EQ(folder.ReadFile(Copies(folder.Path(), name)[0]), damaged);
        return;
    }
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(folder.ReadFile(copies[0]), damaged) << "the copy lost bytes";
    EXPECT_TRUE(messages[0].contains(folder.FilePath(copies[0]))) << messages[0].toStdString();
    EXPECT_TRUE(saved);
    // What could be read was saved, whole: it loads again without a word.
    EXPECT_EQ(file.LoadAndSave().first, loaded);
    EXPECT_TRUE(TUnreadableFiles::TakeMessages().isEmpty());
    EXPECT_EQ(Copies(folder.Path(), name).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFile,
    testing::Combine(
        testing::Range(0, int(std::size(ProgramFiles))), testing::Range(0, int(std::size(Damages)))),
    [](const testing::TestParamInfo<std::tuple<int, int>>& Info) {
        return QString::fromLatin1(ProgramFiles[std::get<0>(Info.param)].FileName)
                   .remove(QLatin1Char('.'))
                   .toStdString()
            + "_" + Damages[std::get<1>(Info.param)].Name;
    });

// Files the program writes itself, an empty list and the demo content load without a word, and
// nothing is moved.
TEST_F(DamagedFileTable, GoodFilesLoadWithoutAReport)
{
    for (const TProgramFile& file : ProgramFiles) {
        for (int count : { 0, Entries }) {
            SCOPED_TRACE(std::string(file.FileName) + " with " + std::to_string(count));
            gvtest::TempAppFolder folder;
            TUnreadableFiles::TakeMessages();
            ASSERT_TRUE(file.SaveGood(count));
            const QByteArray bytes = folder.ReadFile(QString::fromLatin1(file.FileName));
            EXPECT_EQ(file.LoadAndSave(), std::pair(count, true));
            EXPECT_EQ(TUnreadableFiles::TakeMessages(), QStringList());
            EXPECT_EQ(Copies(folder.Path(), QString::fromLatin1(file.FileName)), QStringList());
            EXPECT_EQ(folder.ReadFile(QString::fromLatin1(file.FileName)), bytes);
        }
    }
    gvtest::TempAppFolder folder;
    QFile demo(QStringLiteral(GV_DEMO_DIR "/Content/Playlists.xml"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    folder.WriteFile(QStringLiteral("Playlists.xml"), demo.readAll());
    TPlaylistManager manager(nullptr);
    manager.LoadPlaylists();
    EXPECT_GT(manager.Count(), 0);
    EXPECT_EQ(TUnreadableFiles::TakeMessages(), QStringList());
}
