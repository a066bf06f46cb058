#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "foundation/TXMLUnicode.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace {

TContentItem* MakeItem(const QString& ID, const QString& Text = QString())
{
    auto* item = new TContentItem;
    item->SetID(ID);
    item->AddField("screenname", "@" + ID, ftText);
    item->AddField("name", "Name " + ID, ftText);
    item->AddField("text", Text.isEmpty() ? "Text " + ID : Text, ftText);
    item->AddField("location", "Place", ftText);
    return item;
}

QString EventName(int State)
{
    switch (State) {
    case evItemAdded:
        return QStringLiteral("added");
    case evItemMoved:
        return QStringLiteral("moved");
    case evItemRemoved:
        return QStringLiteral("removed");
    case evBeginUpdate:
        return QStringLiteral("begin");
    case evEndUpdate:
        return QStringLiteral("end");
    default:
        return QStringLiteral("other");
    }
}

// Records every event a data source delivers, with the IDs of item events, as a rundown would.
struct TEventRecorder {
    TBaseDataSource* Source;
    QStringList Events;
    explicit TEventRecorder(TBaseDataSource* S)
        : Source(S)
    {
        Source->EventLinks()->Add(TEventLink::Of<&TEventRecorder::OnEvent>(this));
    }
    ~TEventRecorder() { Source->EventLinks()->Remove(TEventLink::Of<&TEventRecorder::OnEvent>(this)); }
    void OnEvent(int State, void* Data)
    {
        QString entry = EventName(State);
        if (State == evItemAdded || State == evItemMoved || State == evItemRemoved) {
            auto* item = static_cast<TContentItem*>(Data);
            entry += ":" + item->ID();
            // Reading the source inside the event must not block (the raiser holds the lock).
            if (State != evItemRemoved) {
                EXPECT_EQ(Source->ByID(item->ID()), item);
            }
        }
        Events << entry;
    }
};

QStringList Ids(const TBaseDataSource& Source)
{
    QStringList ids;
    for (int i = 0; i < Source.Count(); ++i)
        ids << Source.ByIndex(i)->ID();
    return ids;
}

std::unique_ptr<TLiveDataSource> MakeLiveSource(const char (&FourCC)[5])
{
    TDataSourceFactories factories(gsHost()->DataSourceManager());
    return std::unique_ptr<TLiveDataSource>(factories.ByUID(FourCCToUID(FourCC))->CreateDataSource());
}

} // namespace

// The data sources and rundowns of these tests need the process host.
using DataSource = gvtest::THostTest;
using DataSourceFactories = gvtest::THostTest;
using DataSourceManager = gvtest::THostTest;
using PlaylistManager = gvtest::THostTest;

TEST_F(DataSource, MergeByCaseDifferentIdUpdatesInPlaceWithoutAnAddEvent)
{
    TPlaylist source(nullptr);
    TEventRecorder recorder(&source);
    source.Add(MakeItem("abc", "first"));
    source.Add(MakeItem("def"));
    TContentItem* kept = source.ByID("ABC");
    ASSERT_NE(kept, nullptr);
    kept->SetPlayCount(4);
    source.Add(MakeItem("ABC", "second"));
    EXPECT_EQ(source.Count(), 2);
    EXPECT_EQ(source.ByIndex(0), kept) << "the merged item keeps its place";
    EXPECT_EQ(kept->GetFieldValue("text"), "second");
    EXPECT_EQ(kept->ID(), "ABC");
    EXPECT_EQ(kept->PlayCount(), 4);
    EXPECT_EQ(recorder.Events, (QStringList { "added:abc", "added:def" }));
    EXPECT_EQ(source.NextItem(), kept) << "the first added item became the next item";
    EXPECT_EQ(kept->Status(), csCued);
}

TEST_F(DataSource, TrimmingSkipsItemsInUseAndPlaylistsNeverTrim)
{
    auto live = MakeLiveSource("MASS");
    ASSERT_TRUE(live->SupportsMaxItems());
    live->Config().MaxItems = 10;
    for (int i = 1; i <= 10; ++i)
        live->Add(MakeItem(QString::number(i)));
    ASSERT_EQ(live->NextItem(), live->ByID("1"));
    live->ByID("2")->SetStatus(csOnAir);
    live->Add(MakeItem("11"));
    EXPECT_EQ(live->Count(), 10);
    EXPECT_EQ(live->ByID("3"), nullptr) << "the first idle item goes";
    EXPECT_NE(live->ByID("1"), nullptr);
    EXPECT_NE(live->ByID("2"), nullptr);

    // Every older item in use: the new item is the only idle one and goes at once, safely.
    for (int i = 0; i < live->Count(); ++i)
        live->ByIndex(i)->SetStatus(csUpNext);
    live->AddAtIndex(MakeItem("12"), 0);
    EXPECT_EQ(live->Count(), 10);
    EXPECT_EQ(live->ByID("12"), nullptr);
    for (int i = 0; i < live->Count(); ++i)
        live->ByIndex(i)->SetStatus(csIdle);

    TPlaylist playlist(nullptr);
    playlist.Config().MaxItems = 10;
    for (int i = 0; i < 25; ++i)
        playlist.Add(MakeItem(QString::number(i)));
    EXPECT_EQ(playlist.Count(), 25);

    auto brisquel = MakeLiveSource("BRSQ");
    EXPECT_FALSE(brisquel->SupportsMaxItems());
}

TEST_F(DataSource, MovesRaiseMovedEventsAndPlaceItemsAsAsked)
{
    TPlaylist source(nullptr);
    TEventRecorder recorder(&source);
    for (const char* id : { "a", "b", "c", "d" })
        source.Add(MakeItem(id));
    recorder.Events.clear();

    source.AddAtIndex(MakeItem("e"), 99);
    EXPECT_EQ(Ids(source), (QStringList { "a", "b", "c", "d", "e" }));
    source.AddAtIndex(MakeItem("C", "merged"), 0);
    EXPECT_EQ(Ids(source), (QStringList { "C", "a", "b", "d", "e" }));
    EXPECT_EQ(recorder.Events, (QStringList { "added:e", "moved:e", "moved:C" }));

    source.MoveToAfterItem(source.ByID("a"), source.ByID("d")); // before -> behind
    EXPECT_EQ(Ids(source), (QStringList { "C", "b", "d", "a", "e" }));
    source.MoveToAfterItem(source.ByID("e"), source.ByID("C")); // after -> behind
    EXPECT_EQ(Ids(source), (QStringList { "C", "e", "b", "d", "a" }));
    source.MoveToIndex(source.ByID("a"), 5); // out of range: nothing
    TContentItem stranger;
    source.MoveToAfterItem(&stranger, source.ByID("a"));
    EXPECT_EQ(Ids(source), (QStringList { "C", "e", "b", "d", "a" }));
    EXPECT_EQ(source.Prev(source.ByIndex(1)), source.ByIndex(0));
    EXPECT_EQ(source.Next(source.ByIndex(4)), nullptr);
}

// A plug-in may hand any index through IDataSource; a negative one is refused as MoveToIndex
// refuses it, for a new item and for a merge alike.
TEST_F(DataSource, AddAtNegativeIndexLeavesTheItemWhereAddPutIt)
{
    for (const int index : { -1, -2, -1000, std::numeric_limits<int>::min() }) {
        SCOPED_TRACE(index);
        TPlaylist source(nullptr);
        for (const char* id : { "a", "b", "c" })
            source.Add(MakeItem(id));
        TEventRecorder recorder(&source);
        IDataSource& plugin = source;
        plugin.AddAtIndex(MakeItem("n"), index);
        plugin.AddAtIndex(MakeItem("B", "merged"), index);
        EXPECT_EQ(Ids(source), (QStringList { "a", "B", "c", "n" }));
        EXPECT_EQ(source.ByID("b")->GetFieldValue("text"), "merged");
        EXPECT_EQ(recorder.Events, (QStringList { "added:n" }));
    }
}

// Moves may come from a plug-in's thread: while another thread holds the lock the order stays.
TEST_F(DataSource, MovesWaitForTheItemLock)
{
    TPlaylist source(nullptr);
    for (const char* id : { "a", "b", "c" })
        source.Add(MakeItem(id));
    TContentItem* a = source.ByID("a");
    TContentItem* c = source.ByID("c");
    std::atomic<int> movesDone { 0 };
    source.Lock();
    std::thread mover([&] {
        source.MoveToIndex(a, 2);
        ++movesDone;
        source.MoveToAfterItem(c, a);
        ++movesDone;
    });
    gvtest::SpinFor(300);
    EXPECT_EQ(movesDone, 0);
    EXPECT_EQ(Ids(source), (QStringList { "a", "b", "c" })) << "moved while another thread held the lock";
    source.Unlock();
    EXPECT_TRUE(gvtest::WaitUntil([&] { return movesDone == 2; }, 30000));
    mover.join();
    EXPECT_EQ(Ids(source), (QStringList { "b", "a", "c" }));
}

TEST_F(DataSource, RemoveAndClearRespectPlayoutState)
{
    TPlaylist source(nullptr);
    TEventRecorder recorder(&source);
    for (const char* id : { "a", "b", "c" })
        source.Add(MakeItem(id));
    TContentItem* next = source.NextItem();
    ASSERT_EQ(next->ID(), "a");
    EXPECT_TRUE(source.Remove(next));
    EXPECT_EQ(source.NextItem(), nullptr);

    TContentItem* onAir = source.ByID("b");
    onAir->SetStatus(csOnAir);
    source.SetLastOnAirItem(onAir);
    EXPECT_FALSE(source.Remove(onAir));
    source.ByID("c")->SetStatus(csUpNext);
    EXPECT_FALSE(source.Remove(source.ByID("c")));
    EXPECT_FALSE(source.Remove(nullptr));
    EXPECT_EQ(source.Count(), 2);

    recorder.Events.clear();
    source.ClearItems();
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(source.LastOnAirItem(), nullptr);
    EXPECT_EQ(source.ByID("b"), nullptr);
    EXPECT_EQ(recorder.Events, (QStringList { "removed:b", "removed:c" }));
}

TEST_F(DataSource, ExportsTextAndCsvExactly)
{
    gvtest::TempAppFolder folder;
    TPlaylist source(nullptr);
    source.Add(MakeItem("1", "He said \"hi\""));
    source.Add(MakeItem("2"));
    ASSERT_TRUE(source.SaveToTextFile(folder.FilePath("out.txt")));
    ASSERT_TRUE(source.SaveToCSVFile(folder.FilePath("out.csv")));
    EXPECT_EQ(folder.ReadFile("out.txt"), "@1, Name 1\r\nHe said \"hi\"\r\n\r\n@2, Name 2\r\nText 2\r\n\r\n");
    EXPECT_EQ(folder.ReadFile("out.csv"),
        "Screen Name,Name,Text,Location\r\n"
        "@1,Name 1,\"He said \"\"hi\"\"\",Place\r\n"
        "@2,Name 2,Text 2,Place\r\n");
    EXPECT_FALSE(source.SaveToTextFile(folder.FilePath("missing/folder/out.txt")));
}

TEST_F(DataSource, ConfigWithOnlyOrderTakesTheLoadDefaults)
{
    TXMLUnicode xml;
    ASSERT_TRUE(xml.LoadFromString(u"<config><order>2</order><color>nonsense</color></config>"));
    xml.SetRoot();
    TDataSourceConfig config;
    config.RundownColor = 0x123456;
    EXPECT_TRUE(config.LoadFromXML(xml));
    EXPECT_EQ(config.Order, poLowestPlaycount);
    EXPECT_EQ(config.MaxItems, 150);
    EXPECT_TRUE(config.AutoRefresh);
    EXPECT_TRUE(config.AutoScroll);
    EXPECT_TRUE(config.UnplayedFirst);
    EXPECT_EQ(config.AvoidReplayTime, 15);
    EXPECT_FLOAT_EQ(config.AutoPlayTime, 4.0f);
    EXPECT_EQ(config.FontSize, 9);
    EXPECT_EQ(config.RundownColor, 0x123456u) << "an unreadable colour keeps the one chosen at creation";

    TXMLUnicode small;
    ASSERT_TRUE(small.LoadFromString(u"<config><max>3</max><color>$A6A6A6</color></config>"));
    small.SetRoot();
    config.LoadFromXML(small);
    EXPECT_EQ(config.MaxItems, 10);
    EXPECT_EQ(config.RundownColor, 0xA6A6A6u);
}

TEST_F(DataSource, FitPoliciesAreStoredAndAnUnknownValueAirsAsBefore)
{
    // A new source skips what does not fit in automatic takes and leaves out characters without a
    // glyph; a stored one without the settings keeps airing as it did before them (last case).
    TDataSourceConfig config;
    EXPECT_EQ(config.FitPolicy, fpSkipAutomatic);
    EXPECT_EQ(config.GlyphPolicy, gpRemoveAtTake);
    TXMLUnicode written;
    written.SetWriteDocType(false);
    written.CreateElement(QStringLiteral("config"));
    config.SaveToXML(written);
    written.CloseElement();
    QByteArray text;
    ASSERT_TRUE(written.SaveToString(text));
    EXPECT_TRUE(text.contains("<fitpolicy>1</fitpolicy>\r\n<glyphpolicy>1</glyphpolicy>"))
        << text.constData();

    const struct {
        const char16_t* Xml;
        TFitPolicy Fit;
        TGlyphPolicy Glyph;
    } cases[] = {
        { u"<config><fitpolicy>2</fitpolicy><glyphpolicy>1</glyphpolicy></config>", fpRefuse,
            gpRemoveAtTake },
        { u"<config><fitpolicy>7</fitpolicy><glyphpolicy>-1</glyphpolicy></config>", fpAirAnyway, gpKeep },
        { u"<config><order>1</order></config>", fpAirAnyway, gpKeep },
    };
    for (const auto& c : cases) {
        TXMLUnicode xml;
        ASSERT_TRUE(xml.LoadFromString(QString::fromUtf16(c.Xml)));
        xml.SetRoot();
        TDataSourceConfig loaded;
        loaded.LoadFromXML(xml);
        EXPECT_EQ(loaded.FitPolicy, c.Fit) << QString::fromUtf16(c.Xml).toStdString();
        EXPECT_EQ(loaded.GlyphPolicy, c.Glyph) << QString::fromUtf16(c.Xml).toStdString();
    }
}

TEST_F(DataSourceFactories, TableInRegistrationOrder)
{
    TDataSourceFactories factories(gsHost()->DataSourceManager());
    ASSERT_EQ(factories.Count(), 6);
    const struct {
        quint32 UID;
        const char* Name;
        const char* Description;
        bool Trims;
    } expected[] = {
        { 1364415042, "Brisquel", "Kestrova Brisquel Source", false },
        { 1397965133, "Mass Relevance", "Mass Relevance Source", true },
        { 1414092628, "Twitter", "Twitter Source", true },
        { 1414222401, "Arktan", "Arktan Source", true },
        { 1314276686, "Never.No", "Never.No Source", true },
        { 1230586199, "Wayin", "Wayin Source", true },
    };
    for (int i = 0; i < 6; ++i) {
        IDataSourceFactory* factory = factories.Item(i)->Factory();
        EXPECT_EQ(factory->GetUID(), expected[i].UID);
        EXPECT_EQ(factory->GetName(), expected[i].Name);
        EXPECT_EQ(factory->GetDescription(), expected[i].Description);
        EXPECT_EQ(factory->SupportsMaxItems(), expected[i].Trims);
        EXPECT_EQ(factory->GetLastError(), QString());
    }
    EXPECT_EQ(factories.ByUID(FourCCToUID("TWIT")), factories.Item(2));
    EXPECT_EQ(factories.ByUID(0), nullptr);
    auto wayin = MakeLiveSource("WAYI");
    EXPECT_EQ(wayin->FourCC(), 1230586199u);
}

TEST_F(DataSourceManager, UnknownFccIsSkippedAndDisappearsAtTheNextSave)
{
    gvtest::TempAppFolder folder;
    folder.WriteFile("Sources.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sources>"
        "<source><fcc>1414092628</fcc><GUID>{11111111-2222-3333-4444-555555555555}</GUID>"
        "<name>My Tweets</name><desc>evening show</desc>"
        "<config><max>77</max><autorefresh>0</autorefresh></config><plugin/></source>"
        "<source><fcc>12345</fcc><name>Lost</name></source>"
        "<source><fcc>1230586199</fcc><name>  </name></source></sources>");
    TDataSourceManager manager(nullptr);
    QList<TLiveDataSource*> announced;
    struct TListener {
        QList<TLiveDataSource*>* Seen;
        void OnEvent(int State, void* Data)
        {
            if (State == evDataSourceAdded)
                *Seen << static_cast<TLiveDataSource*>(Data);
        }
    } listener { &announced };
    manager.EventLinks()->Add(TEventLink::Of<&TListener::OnEvent>(&listener));
    manager.LoadDataSources();
    ASSERT_EQ(manager.Count(), 2);
    EXPECT_EQ(announced.size(), 2);
    TLiveDataSource* tweets = manager.Item(0);
    EXPECT_EQ(tweets->Name(), "My Tweets");
    EXPECT_EQ(tweets->Description(), "evening show");
    EXPECT_EQ(tweets->Config().MaxItems, 77);
    EXPECT_FALSE(tweets->Config().AutoRefresh);
    EXPECT_EQ(tweets->GUID(), QUuid("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_EQ(manager.ByGUID(tweets->GUID()), tweets);
    EXPECT_EQ(manager.Item(1)->Name(), "Source") << "a blank name loads as \"Source\"";

    ASSERT_TRUE(manager.SaveDataSources());
    const QByteArray saved = folder.ReadFile("Sources.xml");
    EXPECT_TRUE(saved.contains("<fcc>1414092628</fcc>"));
    EXPECT_FALSE(saved.contains("12345"));
    EXPECT_TRUE(saved.contains("<GUID>{11111111-2222-3333-4444-555555555555}</GUID>"));

    // A second manager reads back what the first wrote.
    TDataSourceManager again(nullptr);
    again.LoadDataSources();
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Item(0)->GUID(), tweets->GUID());
    EXPECT_EQ(again.Item(0)->Config().MaxItems, 77);

    // Delete announces while the object is still valid.
    QString deletedName;
    struct TDeleteListener {
        QString* Name;
        void OnEvent(int State, void* Data)
        {
            if (State == evDataSourceDeleted)
                *Name = static_cast<TLiveDataSource*>(Data)->Name();
        }
    } deleteListener { &deletedName };
    manager.EventLinks()->Add(TEventLink::Of<&TDeleteListener::OnEvent>(&deleteListener));
    manager.Delete(tweets);
    EXPECT_EQ(deletedName, "My Tweets");
    EXPECT_EQ(manager.Count(), 1);
}

TEST_F(PlaylistManager, RoundTripKeepsContentAndGivesNewGuids)
{
    gvtest::TempAppFolder folder;
    QUuid firstGuid;
    {
        TPlaylistManager manager(nullptr);
        auto* playlist = new TPlaylist(&manager);
        playlist->SetName("Lower thirds & more");
        playlist->Config().Order = poRandom;
        playlist->Config().RundownColor = 0x00AB9090;
        manager.Add(playlist);
        for (const char* id : { "x1", "x2", "x3" })
            playlist->Add(MakeItem(id, QString("Text <%1> \"é\"").arg(id)));
        playlist->ByID("x2")->SetPlayCount(7);
        playlist->ByID("x2")->SetFloated(true);
        playlist->ByID("x3")->SetStatus(csOnAir);
        manager.Add(new TPlaylist(&manager)); // empty, unnamed
        firstGuid = playlist->GUID();
        ASSERT_TRUE(manager.SavePlaylists());
    }
    TPlaylistManager manager(gsHost()->Services());
    manager.LoadPlaylists();
    ASSERT_EQ(manager.Count(), 2);
    TPlaylist* playlist = manager.Item(0);
    EXPECT_EQ(playlist->Name(), "Lower thirds & more");
    EXPECT_NE(playlist->GUID(), firstGuid);
    EXPECT_EQ(playlist->Config().Order, poRandom);
    EXPECT_EQ(playlist->Config().RundownColor, 0x00AB9090u);
    EXPECT_EQ(Ids(*playlist), (QStringList { "x1", "x2", "x3" }));
    EXPECT_EQ(playlist->ByID("x2")->PlayCount(), 7);
    EXPECT_TRUE(playlist->ByID("x2")->Floated());
    EXPECT_EQ(playlist->ByID("x3")->Status(), csIdle) << "statuses are not stored";
    EXPECT_EQ(playlist->ByID("x1")->GetFieldValue("text"), "Text <x1> \"é\"");
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("x1"));
    for (int i = 0; i < playlist->Count(); ++i)
        EXPECT_EQ(playlist->ByIndex(i)->CachedAvatarStatus(), cisCued) << "pictures requested";
    EXPECT_EQ(manager.Item(1)->Name(), "Playlist");
    EXPECT_EQ(manager.Item(1)->Count(), 0);
}

TEST_F(PlaylistManager, DeletingTheOnlyPlaylistLeavesAnEmptyRoot)
{
    gvtest::TempAppFolder folder;
    TPlaylistManager manager(nullptr);
    auto* playlist = new TPlaylist(&manager);
    manager.Add(playlist);
    manager.Delete(playlist);
    ASSERT_TRUE(manager.SavePlaylists());
    EXPECT_TRUE(folder.ReadFile("Playlists.xml").contains("<playlists/>"));
}

TEST_F(DataSource, WorkerThreadEventsReachMainThreadListenersInOrder)
{
    TPlaylist source(nullptr);
    TEventRecorder recorder(&source);
    std::atomic<bool> done { false };
    std::thread feed([&] {
        source.Lock();
        source.BeginUpdate();
        for (int i = 0; i < 20; ++i)
            source.Add(MakeItem(QString::number(i)));
        source.Remove(source.ByID("5"));
        source.EndUpdate();
        source.Unlock();
        done = true;
    });
    ASSERT_TRUE(gvtest::WaitUntil([&] { return done.load(); }, 30000));
    feed.join();
    ASSERT_EQ(recorder.Events.size(), 23);
    EXPECT_EQ(recorder.Events.first(), "begin");
    EXPECT_EQ(recorder.Events[1], "added:0");
    EXPECT_EQ(recorder.Events[21], "removed:5");
    EXPECT_EQ(recorder.Events.last(), "end");
}
