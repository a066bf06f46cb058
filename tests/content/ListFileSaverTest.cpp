// Curation reaches the disk by itself, soon after each change, written by a worker from a copy.
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TListFileSaver.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/TSaveStatus.h"
#include "content/gsEvents.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

TContentItem* NewItem(const QString& ID, const QString& Text)
{
    auto* item = new TContentItem;
    item->SetID(ID);
    item->AddField(QStringLiteral("text"), Text, ftText);
    return item;
}

struct TCurationChange {
    const char* Name;
    std::function<void(TPlaylistManager&, TPlaylist&)> Change;
    // Holds for the file once the change is on disk (and not before).
    std::function<bool(const QByteArray&)> Written;
};

void PrintTo(const TCurationChange& Change, std::ostream* Out)
{
    *Out << Change.Name;
}

const TCurationChange CurationChanges[] = {
    { "delete a post", [](TPlaylistManager&, TPlaylist& P) { P.Remove(P.ByID(QStringLiteral("b"))); },
        [](const QByteArray& F) { return !F.contains("id=\"b\""); } },
    { "add a post",
        [](TPlaylistManager&, TPlaylist& P) { P.Add(NewItem(QStringLiteral("d"), QStringLiteral("New"))); },
        [](const QByteArray& F) { return F.contains("id=\"d\""); } },
    { "move a post", [](TPlaylistManager&, TPlaylist& P) { P.MoveToIndex(P.ByID(QStringLiteral("c")), 0); },
        [](const QByteArray& F) { return F.indexOf("id=\"c\"") < F.indexOf("id=\"a\""); } },
    { "unfloat all", [](TPlaylistManager&, TPlaylist& P) { P.UnfloatAll(); },
        [](const QByteArray& F) { return !F.contains("<floated>1</floated>"); } },
    { "edit a text",
        [](TPlaylistManager& M, TPlaylist& P) {
            P.ByID(QStringLiteral("a"))->GetField(QStringLiteral("text"))->SetValue(QStringLiteral("Edited"));
            M.ScheduleSave();
        },
        [](const QByteArray& F) { return F.contains("value=\"Edited\""); } },
    { "rename the playlist",
        [](TPlaylistManager&, TPlaylist& P) {
            P.SetName(QStringLiteral("Late show"));
            P.EventLinks()->Notify(evSourceNameChanged, &P);
        },
        [](const QByteArray& F) { return F.contains("<name>Late show</name>"); } },
    { "add a playlist",
        [](TPlaylistManager& M, TPlaylist&) {
            auto* other = new TPlaylist(&M);
            other->SetName(QStringLiteral("Second"));
            M.Add(other);
        },
        [](const QByteArray& F) { return F.contains("<name>Second</name>"); } },
    { "delete the playlist", [](TPlaylistManager& M, TPlaylist& P) { M.Delete(&P); },
        [](const QByteArray& F) { return !F.contains("Evening"); } },
};

// A playlist "Evening" of the posts a, b and c (a floated) whose file is on disk.
struct TPlaylistFile : ::testing::TestWithParam<TCurationChange> {
    gvtest::TempAppFolder HostFolder;
    gvtest::TTestHost Host;
    gvtest::TempAppFolder Folder;
    TPlaylistManager Manager { nullptr };
    TPlaylist* Playlist = nullptr;

    void SetUp() override
    {
        Playlist = new TPlaylist(&Manager);
        Playlist->SetName(QStringLiteral("Evening"));
        Manager.Add(Playlist);
        for (const char* id : { "a", "b", "c" })
            Playlist->Add(NewItem(QLatin1String(id), QStringLiteral("Post %1").arg(QLatin1String(id))));
        Playlist->ByIndex(0)->SetFloated(true);
        ASSERT_TRUE(Manager.SavePlaylists());
    }
    QByteArray File() const { return Folder.ReadFile(QStringLiteral("Playlists.xml")); }
};

} // namespace

// The data sources and rundowns of these tests need the process host.
using ListFileSaving = gvtest::THostTest;

TEST_P(TPlaylistFile, TheChangeIsWrittenSoonWithoutASave)
{
    const TCurationChange& change = GetParam();
    ASSERT_FALSE(change.Written(File()));
    change.Change(Manager, *Playlist);
    EXPECT_LE(Manager.Saver().CoalesceMs(), 1000);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return change.Written(File()); })) << File().toStdString();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !Manager.Saver().Pending(); }));
    // What the worker wrote is the whole list as the main thread would have written it.
    const QByteArray background = File();
    ASSERT_TRUE(Manager.SavePlaylists());
    EXPECT_EQ(background, File());
}

INSTANTIATE_TEST_SUITE_P(Curation, TPlaylistFile, ::testing::ValuesIn(CurationChanges),
    [](const ::testing::TestParamInfo<TCurationChange>& Info) {
        QString name = QString::fromLatin1(Info.param.Name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

TEST_F(ListFileSaving, LoadingTheListsWritesNothing)
{
    gvtest::TempAppFolder folder;
    // Laid out unlike the program's own files: any rewrite would show.
    const QByteArray playlists = "<playlists><playlist><name>Kept</name><content><item id=\"k\"><fields>"
                                 "<field name=\"text\" value=\"Kept post\" type=\"0\"/></fields></item>"
                                 "</content></playlist></playlists>";
    const QByteArray sources = "<sources><source><fcc>1397965133</fcc><name>Wall</name></source></sources>";
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("Playlists.xml"), playlists));
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("Sources.xml"), sources));
    TPlaylistManager playlistManager(nullptr);
    TDataSourceManager sourceManager(nullptr);
    playlistManager.LoadPlaylists();
    sourceManager.LoadDataSources();
    ASSERT_EQ(playlistManager.Count(), 1);
    ASSERT_EQ(sourceManager.Count(), 1);
    gvtest::SpinFor(3 * TListFileSaver::DefaultCoalesceMs);
    EXPECT_FALSE(playlistManager.Saver().Pending());
    EXPECT_FALSE(sourceManager.Saver().Pending());
    EXPECT_EQ(folder.ReadFile(QStringLiteral("Playlists.xml")), playlists);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("Sources.xml")), sources);
}

TEST_F(ListFileSaving, FeedItemsOfLiveSourcesAreNotWrittenTheirSettingsAre)
{
    gvtest::TempAppFolder folder;
    TDataSourceManager manager(nullptr);
    TLiveDataSource* source = manager.Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
    source->SetName(QStringLiteral("Wall"));
    manager.AddDataSource(source);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return folder.Exists(QStringLiteral("Sources.xml")); }));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !manager.Saver().Pending(); }));
    ASSERT_TRUE(QFile::remove(folder.FilePath(QStringLiteral("Sources.xml"))));

    // A feed refresh: items come, move and go; nothing of them is stored.
    source->BeginUpdate();
    for (int i = 0; i < 20; ++i)
        source->Add(NewItem(QString::number(i), QStringLiteral("Feed post")));
    source->MoveToIndex(source->ByIndex(5), 0);
    source->Remove(source->ByIndex(3));
    source->EndUpdate();
    gvtest::SpinFor(3 * TListFileSaver::DefaultCoalesceMs);
    EXPECT_FALSE(folder.Exists(QStringLiteral("Sources.xml")));

    source->SetName(QStringLiteral("Wall of fans"));
    source->EventLinks()->Notify(evSourceNameChanged, source);
    ASSERT_TRUE(gvtest::WaitUntil([&] {
        return folder.ReadFile(QStringLiteral("Sources.xml")).contains("<name>Wall of fans</name>");
    }));
}

namespace {

// A list whose copies hold a number and can be held at the start of their write.
struct TGatedList {
    QString FileName;
    std::atomic<int> Version { 0 };
    std::atomic<int> Taken { 0 };
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = true;
    bool Held = false;

    struct TSnapshot : TListSnapshot {
        TGatedList& List;
        int Version;
        TSnapshot(TGatedList& L, int V)
            : List(L)
            , Version(V)
        {
        }
        bool WriteTo(const QString& FileName, QString& Error) override
        {
            {
                std::unique_lock guard(List.Lock);
                List.Held = true;
                List.Changed.notify_all();
                List.Changed.wait(guard, [this] { return List.Open; });
                List.Held = false;
            }
            QFile file(FileName);
            if (!file.open(QIODevice::WriteOnly)) {
                Error = file.errorString();
                return false;
            }
            file.write(QByteArray::number(Version));
            return true;
        }
    };
    std::unique_ptr<TListSnapshot> Take()
    {
        ++Taken;
        return std::make_unique<TSnapshot>(*this, Version.load());
    }
    void Close()
    {
        std::lock_guard guard(Lock);
        Open = false;
    }
    void Release()
    {
        std::lock_guard guard(Lock);
        Open = true;
        Changed.notify_all();
    }
    bool IsHeld()
    {
        std::lock_guard guard(Lock);
        return Held;
    }
};

TGatedList* GGatedList = nullptr;
QString GatedFileName()
{
    return GGatedList->FileName;
}

} // namespace

TEST_F(ListFileSaving, ChangesDuringAWriteAreCopiedOnceItEndsAndTheNewestWins)
{
    gvtest::TempAppFolder folder;
    TGatedList list;
    list.FileName = folder.FilePath(QStringLiteral("List.xml"));
    GGatedList = &list;
    TListFileSaver saver(
        &GatedFileName, [&] { return list.Take(); }, nullptr, "SaveTest");
    saver.SetCoalesceMs(10);

    list.Close();
    list.Version = 1;
    saver.MarkChanged();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return list.IsHeld(); }));
    for (int version = 2; version <= 5; ++version) {
        list.Version = version;
        saver.MarkChanged();
        gvtest::SpinFor(20);
    }
    EXPECT_EQ(list.Taken, 1) << "no copy is taken while a write is in flight";
    list.Release();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return folder.ReadFile(QStringLiteral("List.xml")) == "5"; }));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !saver.Pending(); }));
    EXPECT_EQ(list.Taken, 2) << "the changes made meanwhile are one more write";

    // The exit's save waits for the write in flight and then writes the final state itself.
    list.Close();
    list.Version = 6;
    saver.MarkChanged();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return list.IsHeld(); }));
    list.Version = 7;
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        list.Release();
    });
    EXPECT_TRUE(saver.SaveNow());
    opener.join();
    EXPECT_EQ(folder.ReadFile(QStringLiteral("List.xml")), "7");
    gvtest::SpinFor(100);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("List.xml")), "7");
    EXPECT_FALSE(saver.Pending());
    GGatedList = nullptr;
}

TEST_F(TPlaylistFile, AFailedWriteIsReportedWithItsReasonUntilAWriteSucceeds)
{
    const QString path = QDir::toNativeSeparators(TPlaylistManager::FileName());
    TSaveStatus* status = Manager.Saver().Status();
    ASSERT_FALSE(status->Failing(path));
    // Nothing can replace a folder.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));

    Playlist->Remove(Playlist->ByID(QStringLiteral("b")));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return status->Failing(path); }));
    ASSERT_EQ(status->Problems().size(), 1);
    EXPECT_FALSE(status->Problems()[0].Reason.isEmpty());
    EXPECT_NE(status->Problems()[0].Reason, "Unknown error");
    EXPECT_TRUE(status->Problems()[0].LastSaved.isValid()) << "the save of SetUp succeeded";
    EXPECT_FALSE(Manager.SavePlaylists());

    ASSERT_TRUE(QDir().rmdir(path));
    Playlist->Remove(Playlist->ByID(QStringLiteral("c")));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !status->Failing(path); }));
    EXPECT_TRUE(status->Problems().isEmpty());
    TPlaylistManager reader(nullptr);
    reader.LoadPlaylists();
    ASSERT_EQ(reader.Count(), 1);
    EXPECT_EQ(reader.Item(0)->Count(), 1);
}
