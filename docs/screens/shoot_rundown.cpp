// Takes the rundown screenshots of this folder from real windows. Run it under a display, for
// example: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/shoot_rundown docs/screens
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "docs/screens/ShootWindow.h"
#include "foundation/AppFolder.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"
#include "ui/TRundownModel.h"
#include "ui/TfrmRundown.h"

#include <QApplication>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTreeView>

namespace {

// One sample post; its strings are UTF-8 literals that MakeItem decodes.
struct TPost {
    const char* ScreenName;
    const char* Name;
    const char* Text;
    const char* Location;
};

// Fifteen rows, fewer than the items made from them: MakeItem starts again at the top when the
// index runs past the end.
const TPost Posts[] = {
    { "mara_k", "Mara Keller", "That last-minute equaliser! I have no voice left #derbynight", "Leeds" },
    { "tomfromthe6", "Tom Adeyemi", "Keeper of the season, no debate. Three saves in five minutes.",
        "London" },
    { "lina.sport", "Lina Sørensen", "Watching from Copenhagen, the atmosphere looks unreal tonight",
        "Copenhagen" },
    { "coach_dave", "Dave Morris", "Tactical switch at half time changed everything. Back three worked.",
        "Bristol" },
    { "priya_r", "Priya Raman", "My daughter's first match in the stadium and she picked THIS one",
        "Manchester" },
    { "elcalvo", "Jorge Calvo", "Que partido. Que noche. #derbynight", "Sevilla" },
    { "nightbus_ned", "Ned Fairweather", "Stuck on the N38, refreshing every thirty seconds", "London" },
    { "hannah_b", "Hannah Brooks", "Shout-out to the stewards at gate C, they were brilliant tonight",
        "Leeds" },
    { "statsguy", "Owen Patel", "62% possession, 14 shots, 1 goal. Finishing needs work.", "Birmingham" },
    { "aoife.m", "Aoife Murphy", "Pub in Galway has gone absolutely silent for this penalty", "Galway" },
    { "kwame_a", "Kwame Asante", "Best assist of the season? Vote now in the replies", "Accra" },
    { "julesv", "Jules Verhoeven", "Commentary team on fire tonight, loving the analysis", "Utrecht" },
    { "sam_writes", "Sam Whitaker", "Writing my match report with shaking hands", "York" },
    { "mia.chen", "Mia Chen", "First time watching a full match. I get it now.", "Vancouver" },
    { "grandad_bill", "Bill Turner", "Seen 50 derbies, this one is top three", "Leeds" },
};

// Builds an item from the row at Index modulo the table size, with an ID from the full Index.
// Index 17 gives 17 % 15 = 2, the post of "lina.sport", under the ID "post17", so texts repeat
// while IDs stay distinct. Index must not be negative, as the remainder would be negative too. The
// caller gets a new item and hands it to a list with Add.
TContentItem* MakeItem(int Index)
{
    const TPost& post = Posts[Index % int(std::size(Posts))];
    auto* item = new TContentItem;
    item->SetID(QStringLiteral("post%1").arg(Index));
    item->AddField(QStringLiteral("screenname"), QString::fromUtf8(post.ScreenName), ftText);
    item->AddField(QStringLiteral("name"), QString::fromUtf8(post.Name), ftText);
    item->AddField(QStringLiteral("text"), QString::fromUtf8(post.Text), ftText);
    item->AddField(QStringLiteral("location"), QString::fromUtf8(post.Location), ftText);
    item->AddField(QStringLiteral("avatar"), QString(), ftImage);
    item->AddField(QStringLiteral("source"), QStringLiteral("Twitter"), ftText);
    return item;
}

// A played item: play count and how many seconds ago.
void Played(TContentItem* Item, int Count, int SecondsAgo)
{
    Item->SetPlayCount(Count);
    // The ticks are milliseconds and the subtraction is unsigned, so it may wrap on a machine that
    // started recently. At tick 60000, 185 seconds ago gives 4294842296; subtracting that from
    // 60000 in 32 bits yields 185000 again.
    Item->SetLastPlayedTicks(GetTickCount32() - quint32(SecondsAgo) * 1000u);
}

} // namespace

// Builds the source and its state, shoots its rundown twice, then does the same once for a
// playlist. The forms are declared after the host, so they are destroyed before it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    gvtest::TempAppFolder home;
    home.UseDemoEngine();
    gvtest::TTestHost host;

    // A data source with 40 items in every state, playback controls on.
    auto* source = new TLiveDataSource(host.DataSourceManager());
    source->SetName(QStringLiteral("Derby Night"));
    host.DataSourceManager()->AddDataSource(source);
    source->Config().PlaybackEnabled = true;
    source->Config().Order = poLowestPlaycount;
    source->Config().AutoPlayTime = 8;
    source->Config().AvoidReplayTime = 30;
    source->Config().FontSize = 9;
    source->Config().RowColor = 0;
    // 40 items from 15 posts: the first ten posts appear three times and the other five twice.
    for (int i = 0; i < 40; ++i) {
        TContentItem* item = MakeItem(i);
        source->Add(item);
        // Items 0 to 33 are ready, 34 to 36 are downloading and 37 to 39 are cued.
        item->SetCachedAvatarStatus(i < 34 ? cisReady : i < 37 ? cisDownloading : cisCued);
        // True for 3, 10, 17, 24, 31 and 38, so six items have a ready attachment; for 38 the
        // avatar is still cued.
        if (i % 7 == 3)
            item->SetCachedAttachmentStatus(cisReady);
    }
    // Replaces the ready status from the loop, so it has to stay after it.
    source->ByIndex(12)->SetCachedAvatarStatus(cisError);
    // Each row is item index, play count and seconds since the last play: { 0, 2, 185 } is item 0,
    // played twice, last 185 seconds ago. Item 3 is left out because it is played for real below.
    const int plays[][3]
        = { { 0, 2, 185 }, { 1, 1, 65 }, { 2, 3, 320 }, { 4, 1, 40 }, { 5, 2, 125 }, { 6, 1, 15 } };
    for (const auto& play : plays)
        Played(source->ByIndex(play[0]), play[1], play[2]);
    source->ByIndex(1)->SetFloated(true);
    source->ByIndex(4)->SetFloated(true);
    // Comes after the play counts are set, as the source is ordered by lowest play count and this
    // call picks a next item itself.
    source->PlayAndCueNext(source->ByIndex(3));
    // Has to follow PlayAndCueNext, so that item 7 replaces the next item chosen there.
    source->SetNextItem(source->ByIndex(7));
    // As a scene group shows it while the item waits for its turn.
    source->ByIndex(9)->SetStatus(csUpNext);

    TfrmRundown rundown;
    rundown.setWindowTitle(QStringLiteral("gvTallis - Derby Night"));
    rundown.SetDataSource(source);
    rundown.SetColor(source->Config().RundownColor);
    rundown.resize(1600, 940);
    rundown.show();
    // The index names row 7 by its first column; the Rows flag selects the full row and
    // ClearAndSelect drops any earlier selection.
    rundown.List()->selectionModel()->setCurrentIndex(
        rundown.Model()->index(7, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    bool ok = ShootWindow(rundown, out + QStringLiteral("/rundown-source.png"));

    // The setup panel of the same rundown.
    rundown.findChild<QDockWidget*>(QStringLiteral("dpSetup"))->raise();
    // The call stands before && ok, so an earlier failure does not skip this picture but still
    // shows in the exit code.
    ok = ShootWindow(rundown, out + QStringLiteral("/rundown-setup.png")) && ok;

    // A playlist with floated items and a row colour, playback controls off.
    auto* playlist = new TPlaylist(host.PlaylistManager());
    playlist->SetName(QStringLiteral("Best of the Night"));
    host.PlaylistManager()->Add(playlist);
    playlist->Config().RowColor = 3;
    playlist->Config().FontSize = 10;
    // The step of 3 gives indexes 1, 4, 7 up to 34. Modulo 15 these fall on just five posts (rows
    // 1, 4, 7, 10 and 13), while the IDs "post1" to "post34" remain distinct.
    for (int i = 0; i < 12; ++i) {
        TContentItem* item = MakeItem(i * 3 + 1);
        playlist->Add(item);
        item->SetCachedAvatarStatus(cisReady);
        // Floats the items added at 1, 5 and 9.
        if (i % 4 == 1)
            item->SetFloated(true);
    }
    Played(playlist->ByIndex(1), 1, 95);
    Played(playlist->ByIndex(5), 2, 30);
    TfrmRundown playlistRundown;
    playlistRundown.setWindowTitle(QStringLiteral("gvTallis - Best of the Night"));
    playlistRundown.SetDataSource(playlist);
    playlistRundown.SetColor(playlist->Config().RundownColor);
    playlistRundown.resize(1400, 560);
    playlistRundown.show();
    playlistRundown.List()->selectionModel()->setCurrentIndex(playlistRundown.Model()->index(2, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ok = ShootWindow(playlistRundown, out + QStringLiteral("/rundown-playlist.png")) && ok;

    // Both forms let go of their lists while the lists, the forms and the host are all still
    // alive, so no form holds a list when destruction begins. Null is the value for no list.
    rundown.SetDataSource(nullptr);
    playlistRundown.SetDataSource(nullptr);
    return ok ? 0 : 1;
}
