// The moderation's files on a failing disk: damaged files are moved aside without losing a
// rejection, and decisions made while the disk refuses hold and reach the file once it takes them.
#include "content/TListFileSaver.h"
#include "content/TSaveStatus.h"
#include "foundation/TUnreadableFiles.h"
#include "moderation/TApprovalStore.h"
#include "moderation/TAuthorList.h"
#include "moderation/TModerationFilters.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TmpfsAppFolder.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

QStringList Copies(const gvtest::TempAppFolder& Folder, const QString& Name)
{
    return QDir(Folder.Path()).entryList({ Name + QStringLiteral(".unreadable-*") });
}

} // namespace

TEST(ModerationFiles, EveryRejectionOfADamagedApprovalsFileKeepsItsPostOffAir)
{
    gvtest::TempAppFolder folder;
    const LogCapture log;
    TUnreadableFiles::TakeMessages();
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString local = QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // Five rejections, written in ways the program never writes, and one approval as it does.
    const QByteArray damaged = QStringLiteral("r1,rejected,%1\r\n"
                                              "r2,rejected,%2\r\n"
                                              "r3,Rejected,%1\r\n"
                                              "r4,\"rejected,%1\r\n"
                                              "r5,refused-by-desk,%1\r\n"
                                              "a1,approved,%1\r\n")
                                   .arg(now, local)
                                   .toUtf8();
    ASSERT_TRUE(folder.WriteFile("Approvals.csv", damaged));

    TApprovalStore approvals;
    approvals.Load();
    for (const char* id : { "r1", "r2", "r3", "r4", "r5" })
        EXPECT_EQ(approvals.Decision(id), apRejected) << id;
    EXPECT_EQ(approvals.Decision("a1"), apApproved);

    const QStringList copies = Copies(folder, "Approvals.csv");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(folder.ReadFile(copies[0]), damaged);
    const QStringList messages = TUnreadableFiles::TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("2 of 6 lines cannot be read (line 4, 5)")) << messages[0].toStdString();
    EXPECT_TRUE(log.LinesContaining("refused-by-desk").empty()) << "the log holds the file's bytes";

    // Written anew as the program writes: it loads again without a word and with the same decisions.
    TApprovalStore again;
    again.Load();
    EXPECT_EQ(again.Count(), 6);
    EXPECT_EQ(again.Decision("r5"), apRejected);
    EXPECT_TRUE(TUnreadableFiles::TakeMessages().isEmpty());
}

TEST(ModerationFiles, ADamagedFiltersFileIsMovedAsideAndItsBytesStayOutOfTheLog)
{
    gvtest::TempAppFolder folder;
    const LogCapture log;
    TUnreadableFiles::TakeMessages();
    const QByteArray damaged = "<?xml version=\"1.0\"?>\r\n<filters><global><blocklist>spam</blocklist>"
                               "<reposts>1</reposts></global><released guid=\"{6F1C0D2E-8A44-4B7B-9C1E-"
                               "2D3F4A5B6C7D}\">p1</released><secret-marker\x01";
    ASSERT_TRUE(folder.WriteFile("Filters.xml", damaged));
    {
        TModerationFilters filters;
        EXPECT_EQ(filters.Filter().Global().BlockList, "spam") << "what could be read is used";
        EXPECT_TRUE(filters.Filter().IsReleased("p1"));
        ASSERT_TRUE(gvtest::WaitUntil([&] { return !filters.Saver().Pending(); }));
    }
    const QStringList copies = Copies(folder, "Filters.xml");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(folder.ReadFile(copies[0]), damaged);
    EXPECT_EQ(TUnreadableFiles::TakeMessages().size(), 1);
    EXPECT_TRUE(log.LinesContaining("secret-marker").empty());
    TModerationFilters again;
    EXPECT_TRUE(again.Filter().IsReleased("p1")) << "what could be read was written anew";
    EXPECT_TRUE(again.Filter().Global().DropReposts);
    EXPECT_TRUE(TUnreadableFiles::TakeMessages().isEmpty());
}

namespace {

// One moderation file: a change made through the program's own path while the disk refuses
// (true when it reports the change as saved), and whether a fresh load holds it.
struct TModerationFile {
    const char* FileName;
    std::function<bool(TSaveStatus&, std::unique_ptr<QObject>&)> Change;
    std::function<TListFileSaver&(QObject&)> Saver;
    std::function<bool()> Holds;
};

// Holds the object under test for the table: each kind lives in a QObject wrapper.
template <class T> struct THolder : QObject {
    template <class... A>
    explicit THolder(A&&... Args)
        : Object(std::forward<A>(Args)...)
    {
    }
    T Object;
};

const TModerationFile ModerationFiles[] = {
    { "Approvals.csv",
        [](TSaveStatus& Status, std::unique_ptr<QObject>& Keep) {
            auto holder = std::make_unique<THolder<TApprovalStore>>(&Status);
            const bool saved = holder->Object.Record("p1", apRejected);
            Keep = std::move(holder);
            return saved;
        },
        [](QObject& Kept) -> TListFileSaver& {
            return static_cast<THolder<TApprovalStore>&>(Kept).Object.Saver();
        },
        [] {
            TApprovalStore approvals;
            approvals.Load();
            return approvals.Decision("p1") == apRejected;
        } },
    { "Authors.xml",
        [](TSaveStatus& Status, std::unique_ptr<QObject>& Keep) {
            auto holder = std::make_unique<THolder<TAuthorList>>(&Status);
            holder->Object.Add(TAuthorList::akBlocked, { "", "mallory" });
            const bool saved = !holder->Object.Saver().Pending();
            Keep = std::move(holder);
            return saved;
        },
        [](QObject& Kept) -> TListFileSaver& {
            return static_cast<THolder<TAuthorList>&>(Kept).Object.Saver();
        },
        [] {
            TAuthorList authors(nullptr);
            authors.Load();
            return authors.Contains(TAuthorList::akBlocked, { "", "mallory" });
        } },
    { "Filters.xml",
        [](TSaveStatus& Status, std::unique_ptr<QObject>& Keep) {
            auto holder = std::make_unique<THolder<TModerationFilters>>(&Status);
            TFilterSettings settings;
            settings.BlockList = QStringLiteral("spam");
            holder->Object.Filter().SetGlobal(settings);
            QString error;
            const bool saved = holder->Object.Save(error);
            Keep = std::move(holder);
            return saved;
        },
        [](QObject& Kept) -> TListFileSaver& {
            return static_cast<THolder<TModerationFilters>&>(Kept).Object.Saver();
        },
        [] {
            TPostFilter filter;
            filter.Load();
            return filter.Global().BlockList == QStringLiteral("spam");
        } },
};

// A way the disk refuses: Break makes the file unwritable, Mend lets it be written again.
struct TDiskFault {
    const char* Name;
    bool NeedsRoot;
    // The system's words for it.
    const char* Reason;
    std::function<bool(gvtest::TmpfsAppFolder*, const gvtest::TempAppFolder&, const QString&)> Break;
    std::function<void(gvtest::TmpfsAppFolder*, const gvtest::TempAppFolder&, const QString&)> Mend;
};

const TDiskFault DiskFaults[] = {
    // A real disk that is full.
    { "FullTmpfs", true, "No space left on device",
        [](gvtest::TmpfsAppFolder* Tmpfs, const gvtest::TempAppFolder&, const QString&) {
            return Tmpfs->Fill(0);
        },
        [](gvtest::TmpfsAppFolder* Tmpfs, const gvtest::TempAppFolder&, const QString&) {
            Tmpfs->Unfill();
        } },
    // A real disk mounted read-only.
    { "ReadOnlyTmpfs", true, "Read-only file system",
        [](gvtest::TmpfsAppFolder* Tmpfs, const gvtest::TempAppFolder&, const QString&) {
            return Tmpfs->SetReadOnly(true);
        },
        [](gvtest::TmpfsAppFolder* Tmpfs, const gvtest::TempAppFolder&, const QString&) {
            Tmpfs->SetReadOnly(false);
        } },
    // Without root: a folder where the file must go stops every write, root's too.
    { "FolderInTheWay", false, "directory",
        [](gvtest::TmpfsAppFolder*, const gvtest::TempAppFolder& Folder, const QString& Name) {
            return QDir().mkpath(Folder.FilePath(Name + "/kept")) && QDir().exists(Folder.FilePath(Name));
        },
        [](gvtest::TmpfsAppFolder*, const gvtest::TempAppFolder& Folder, const QString& Name) {
            QDir(Folder.FilePath(Name)).removeRecursively();
        } },
};

class ModerationFileOnAFailingDisk : public testing::TestWithParam<std::tuple<int, int>> { };

} // namespace

TEST_P(ModerationFileOnAFailingDisk, TheChangeHoldsIsShownAndIsWrittenWhenTheDiskTakesIt)
{
    const TModerationFile& file = ModerationFiles[std::get<0>(GetParam())];
    const TDiskFault& fault = DiskFaults[std::get<1>(GetParam())];
    std::unique_ptr<gvtest::TmpfsAppFolder> tmpfs;
    std::unique_ptr<gvtest::TempAppFolder> plain;
    if (fault.NeedsRoot) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        tmpfs = std::make_unique<gvtest::TmpfsAppFolder>(1024 * 1024);
        if (!tmpfs->Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here: " << tmpfs->Error().toStdString();
    } else {
        plain = std::make_unique<gvtest::TempAppFolder>();
    }
    const gvtest::TempAppFolder& folder = tmpfs ? *tmpfs : *plain;
    const QString name = QString::fromLatin1(file.FileName);
    const QString path = QDir::toNativeSeparators(folder.FilePath(name));
    ASSERT_TRUE(fault.Break(tmpfs.get(), folder, name));

    TSaveStatus status;
    std::unique_ptr<QObject> kept;
    EXPECT_FALSE(file.Change(status, kept)) << "reported as saved";
    TListFileSaver& saver = file.Saver(*kept);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !saver.LastError().isEmpty(); }, 20000));
    EXPECT_TRUE(saver.LastError().contains(fault.Reason)) << saver.LastError().toStdString();
    EXPECT_TRUE(saver.Pending());
    EXPECT_TRUE(saver.Status()->Failing(path)) << "the warning bar does not show it";
    // Tried again meanwhile, the file still does not hold it.
    gvtest::SpinFor(TListFileSaver::DefaultRetryMs + 500);
    EXPECT_TRUE(saver.Pending());

    fault.Mend(tmpfs.get(), folder, name);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !saver.Pending(); }, 30000))
        << "never written after space came back";
    EXPECT_TRUE(saver.LastError().isEmpty());
    EXPECT_FALSE(saver.Status()->Failing(path));
    EXPECT_TRUE(file.Holds());
}

INSTANTIATE_TEST_SUITE_P(Table, ModerationFileOnAFailingDisk,
    testing::Combine(
        testing::Range(0, int(std::size(ModerationFiles))), testing::Range(0, int(std::size(DiskFaults)))),
    [](const testing::TestParamInfo<std::tuple<int, int>>& Info) {
        return QString::fromLatin1(ModerationFiles[std::get<0>(Info.param)].FileName)
                   .remove('.')
                   .toStdString()
            + "_" + DiskFaults[std::get<1>(Info.param)].Name;
    });
