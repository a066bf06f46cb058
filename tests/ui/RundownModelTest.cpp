#include "content/TDataSourceFactories.h"
#include "content/TDownloadNotification.h"
#include "content/TLiveDataSource.h"
#include "content/gsEvents.h"
#include "tests/support/TestHost.h"
#include "tests/ui/RundownTestSupport.h"
#include "ui/TRundownDelegate.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>

#include <atomic>
#include <thread>

using namespace gvtest;

// The data sources and rundowns of these tests need the process host.
using RundownCells = gvtest::THostTest;
using RundownModelFollowsSource = gvtest::THostTest;

TEST_F(RundownCells, LastPlayedCountsInStepsOfFiveSeconds)
{
    struct TCase {
        int PlayCount;
        quint32 AgeMs;
        const char* Expected;
    };
    const TCase cases[] = {
        { 0, 65000, "" }, // never played
        { 1, 0, "< 5s" },
        { 1, 4000, "< 5s" },
        { 1, 5000, "5s" },
        { 1, 59999, "55s" },
        { 1, 60000, "60s" },
        { 1, 64999, "60s" },
        { 1, 65000, "1m 5s" },
        { 3, 3600000, "60m 0s" },
    };
    for (const TCase& c : cases) {
        TContentItem item;
        item.SetPlayCount(c.PlayCount);
        // Played just before the tick counter wrapped: the age must still come out right.
        const quint32 now = 1000;
        item.SetLastPlayedTicks(now - c.AgeMs);
        EXPECT_EQ(TRundownModel::LastPlayedText(item, now), QString::fromLatin1(c.Expected)) << c.AgeMs;
    }
}

TEST_F(RundownCells, TextsOfEveryColumn)
{
    std::unique_ptr<TContentItem> item(MakeItem("A1", "Hello world"));
    item->AddField("source", "Feed X", ftText);
    item->SetStatus(csUpNext);
    item->SetPlayCount(12);
    item->SetCachedAvatarStatus(cisDownloading);
    item->SetCachedAttachmentStatus(cisError);
    const QStringList expected = { "Up Next", "", "@A1", "Name A1", "Hello world", "Town A1", "Downloading",
        "Error", "12", "", "", "Feed X" };
    for (int column = 0; column < TRundownModel::colCount; ++column) {
        const QString text = TRundownModel::CellText(*item, column, item->LastPlayedTicks() + 3000);
        EXPECT_EQ(text, column == TRundownModel::colLastPlayed ? QStringLiteral("< 5s") : expected[column])
            << column;
    }
    EXPECT_EQ(TRundownModel::StateText(csOnAir), "On Air");
    EXPECT_EQ(TRundownModel::StateText(csCued), "Cued");
    EXPECT_EQ(TRundownModel::StateText(csIdle), "");
    QStringList headers = { "State", "Fit", "Screen Name", "Full Name", "Text", "Location", "Avatar",
        "Attachment", "Played", "Last Played", "Floated", "Source" };
    for (int column = 0; column < TRundownModel::colCount; ++column)
        EXPECT_EQ(TRundownModel::ColumnCaption(column), headers[column]);
    // The post's text keeps its Twitter name only in a Twitter source.
    headers[TRundownModel::colTweet] = "Tweet";
    for (int column = 0; column < TRundownModel::colCount; ++column)
        EXPECT_EQ(TRundownModel::ColumnCaption(column, true), headers[column]);
}

TEST_F(RundownCells, RowBandsShiftLightnessOnTheClassicScale)
{
    // $C2C2C2 has lightness 183 of 240: +6 and -6 give greys 200 and 188.
    EXPECT_EQ(ShiftLightness(QColor(0xC2, 0xC2, 0xC2), 6), QColor(200, 200, 200));
    EXPECT_EQ(ShiftLightness(QColor(0xC2, 0xC2, 0xC2), -6), QColor(188, 188, 188));
    // Saturated colours keep their hue; lightness saturates at the ends of the scale.
    const QColor yellow = ShiftLightness(QColor(0xFF, 0xFF, 0xB0), -6);
    EXPECT_EQ(yellow.red(), yellow.green());
    EXPECT_LT(yellow.blue(), 0xB0);
    EXPECT_EQ(ShiftLightness(QColor(255, 255, 255), 6), QColor(255, 255, 255));
    EXPECT_EQ(ShiftLightness(QColor(0, 0, 0), -6), QColor(0, 0, 0));
}

// Rows are painted from the items: banding, selection-free state colour and the float icon.
TEST_F(RundownCells, PaintedRowsShowBandsStateColourAndFloatIcon)
{
    TPlaylist playlist(nullptr);
    for (const char* id : { "A", "B", "C" })
        playlist.Add(MakeItem(id));
    playlist.ByIndex(1)->SetFloated(true);
    TfrmRundown rundown;
    rundown.SetDataSource(&playlist);
    rundown.OnRowColor(0);
    rundown.resize(1400, 700);
    rundown.show();
    ASSERT_TRUE(WaitUntil([&] { return rundown.List()->isVisible(); }));
    rundown.List()->selectionModel()->clear();
    QTreeView* list = rundown.List();
    const QImage image = list->viewport()->grab().toImage();
    const auto cellPoint = [&](int Row, int Column, int Dx, int Dy) {
        const QRect rect = list->visualRect(rundown.Model()->index(Row, Column));
        return QPoint(rect.left() + Dx, rect.top() + Dy);
    };
    // The "Location" cell's far right is empty: pure background.
    const int locationRight = list->header()->sectionSize(TRundownModel::colLocation) - 3;
    EXPECT_EQ(
        image.pixelColor(cellPoint(0, TRundownModel::colLocation, locationRight, 12)), QColor(200, 200, 200));
    EXPECT_EQ(
        image.pixelColor(cellPoint(1, TRundownModel::colLocation, locationRight, 12)), QColor(188, 188, 188));
    // "Cued" of the first item is written in dark green.
    bool green = false;
    const QRect state = list->visualRect(rundown.Model()->index(0, TRundownModel::colState));
    for (int x = state.left(); x < state.right(); ++x)
        for (int y = state.top(); y < state.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            green = green || (c.green() > c.red() + 40 && c.green() > c.blue() + 40);
        }
    EXPECT_TRUE(green);
    // The floated item shows the icon 8 px left of the centre, 4 px below the top; the others not.
    const QRect floatedCell = list->visualRect(rundown.Model()->index(1, TRundownModel::colFloated));
    const QRect plainCell = list->visualRect(rundown.Model()->index(2, TRundownModel::colFloated));
    const QPoint iconCentre(floatedCell.center().x(), floatedCell.top() + 4 + 5);
    EXPECT_NE(image.pixelColor(iconCentre), QColor(188, 188, 188));
    EXPECT_EQ(image.pixelColor(QPoint(plainCell.center().x(), plainCell.top() + 9)), QColor(200, 200, 200));
}

// The post's text is headed by what the network calls it: "Tweet" only in a Twitter source.
TEST_F(RundownCells, TheTextColumnIsHeadedTweetOnlyForATwitterSource)
{
    const struct {
        const char* FourCC;
        const char* Heading;
    } cases[] = { { "TWIT", "Tweet" }, { "MASS", "Text" }, { "BRSQ", "Text" }, { "WAYI", "Text" } };
    for (const auto& test : cases) {
        const char code[5] = { test.FourCC[0], test.FourCC[1], test.FourCC[2], test.FourCC[3], 0 };
        TDataSourceFactory* factory = Host.DataSourceManager()->Factories()->ByUID(FourCCToUID(code));
        ASSERT_TRUE(factory) << test.FourCC;
        std::unique_ptr<TLiveDataSource> source(factory->CreateDataSource());
        TRundownModel model;
        model.Reset(source.get());
        EXPECT_EQ(model.headerData(TRundownModel::colTweet, Qt::Horizontal).toString(), test.Heading)
            << test.FourCC;
    }
    TPlaylist playlist(Host.PlaylistManager());
    TRundownModel model;
    model.Reset(&playlist);
    EXPECT_EQ(model.headerData(TRundownModel::colTweet, Qt::Horizontal).toString(), "Text");
}

// A worker thread feeds the source while the main thread runs: rows follow adds, moves, merges,
// removals and clearing, and the model stays consistent throughout.
TEST_F(RundownModelFollowsSource, AWorkerThreadsChanges)
{
    TPlaylist playlist(nullptr);
    TfrmRundown rundown;
    rundown.SetDataSource(&playlist);
    QAbstractItemModelTester tester(rundown.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    std::atomic<int> phase { 0 };
    std::thread worker([&] {
        for (int i = 0; i < 60; ++i)
            playlist.Add(MakeItem(QStringLiteral("id%1").arg(i)));
        // A merge: same ID in other letter case, new text, no new row.
        playlist.Add(MakeItem("ID7", "merged text"));
        playlist.MoveToIndex(playlist.ByIndex(50), 2);
        playlist.MoveToIndex(playlist.ByIndex(0), 59);
        playlist.MoveToAfterItem(playlist.ByIndex(10), playlist.ByIndex(3));
        playlist.AddAtIndex(MakeItem("front"), 0);
        playlist.AddAtIndex(MakeItem("beyond"), 1000);
        for (int i = 0; i < 5; ++i)
            playlist.Remove(playlist.ByIndex(20));
        phase = 1;
        while (phase != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        playlist.ClearItems();
        for (int i = 0; i < 5; ++i)
            playlist.Add(MakeItem(QStringLiteral("again%1").arg(i)));
        phase = 3;
    });
    ASSERT_TRUE(WaitUntil([&] { return phase == 1; }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return Rows(*rundown.Model()) == Items(playlist); }));
    EXPECT_EQ(rundown.Model()->rowCount(), 57);
    EXPECT_EQ(Rows(*rundown.Model()).first()->ID(), "front");
    EXPECT_EQ(Rows(*rundown.Model()).last()->ID(), "beyond");
    EXPECT_EQ(playlist.ByID("id7")->GetFieldValue("text"), "merged text");
    phase = 2;
    ASSERT_TRUE(WaitUntil([&] { return phase == 3; }, 60000));
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return Rows(*rundown.Model()) == Items(playlist); }));
    EXPECT_EQ(IDs(Rows(*rundown.Model())), QStringList({ "again0", "again1", "again2", "again3", "again4" }));
    for (TContentItem* item : Items(playlist))
        EXPECT_EQ(item->Node(), rundown.Model());
}

TEST_F(RundownModelFollowsSource, BurstOfAddsReachesTheViewAsOneInsertion)
{
    TPlaylist playlist(nullptr);
    TfrmRundown rundown;
    rundown.SetDataSource(&playlist);
    QSignalSpy inserted(rundown.Model(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 100; ++i)
        playlist.Add(MakeItem(QStringLiteral("b%1").arg(i)));
    // Appends reach the view together, a moment later.
    EXPECT_EQ(rundown.Model()->rowCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return rundown.Model()->rowCount() == 100; }));
    EXPECT_EQ(inserted.count(), 1);
    // A removal in between announces the pending rows first, so the indices stay right.
    playlist.Add(MakeItem("late"));
    ASSERT_TRUE(playlist.Remove(playlist.ByIndex(3)));
    EXPECT_EQ(Rows(*rundown.Model()), Items(playlist));
}

TEST_F(RundownModelFollowsSource, StatusAndDownloadEventsRepaintAndFreeTheirData)
{
    TPlaylist playlist(nullptr);
    playlist.Add(MakeItem("one"));
    playlist.Add(MakeItem("two"));
    TfrmRundown rundown;
    rundown.SetDataSource(&playlist);
    QSignalSpy changed(rundown.Model(), &QAbstractItemModel::dataChanged);
    // evDownloadStatus stores the picture state the image cache announced for the item with that ID.
    // The rundown only reads what an event carries: here the test keeps it, so a rundown that
    // freed it would fail under the address sanitizer.
    TDownloadNotification ready(citAttachment, "TWO", cisReady);
    TDownloadNotification failed(citAvatar, "two", cisError);
    TDownloadNotification unknown(citAvatar, "unknown", cisReady);
    playlist.ASyncEvent(evDownloadStatus, &ready);
    playlist.ASyncEvent(evDownloadStatus, &failed);
    playlist.ASyncEvent(evDownloadStatus, &unknown);
    TContentItem carrier;
    carrier.SetID("one");
    playlist.ASyncEvent(evItemStatusChanged, &carrier);
    ASSERT_TRUE(WaitUntil([&] { return changed.count() == 3; }));
    EXPECT_EQ(playlist.ByID("two")->CachedAttachmentStatus(), cisReady);
    EXPECT_EQ(playlist.ByID("two")->CachedAvatarStatus(), cisError);
    EXPECT_EQ(changed.at(2).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(TRundownModel::CellText(*playlist.ByID("two"), TRundownModel::colAttachment, 0), "Ready");
}
