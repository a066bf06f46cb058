// Takes the team screenshot of this folder from real windows: a rundown at seat 1 after seat 2,
// on the same team database, blocked the author of the post on air and rejected another. Starts
// its own PostgreSQL server. Run it under a display, for example:
// xvfb-run -a -s "-screen 0 1920x1080x24" build/docs/screens/shoot_team docs/screens
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "docs/screens/ShootWindow.h"
#include "moderation/TModeration.h"
#include "team/TTeamStore.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestPostgres.h"
#include "tests/support/WaitUntil.h"
#include "ui/TRundownModel.h"
#include "ui/TfrmRundown.h"

#include <QApplication>
#include <QItemSelectionModel>

namespace {

struct TPost {
    const char* ScreenName;
    const char* Name;
    const char* Text;
};

const TPost Posts[] = {
    { "mara_k", "Mara Keller", "That last-minute equaliser! I have no voice left #derbynight" },
    { "freetix", "Free Tickets", "Tickets for the final, DM me, cheapest in town" },
    { "tomfromthe6", "Tom Adeyemi", "Keeper of the season, no debate. Three saves in five minutes." },
    { "lina.sport", "Lina S\u00F8rensen", "Watching from Copenhagen, the atmosphere looks unreal tonight" },
    { "coach_dave", "Dave Morris", "Tactical switch at half time changed everything. Back three worked." },
    { "priya_r", "Priya Raman", "My daughter's first match in the stadium and she picked THIS one" },
};

TTeamSettings SeatOn(const gvtest::TestPostgres& Server, const QString& Seat)
{
    TTeamSettings settings;
    settings.Enabled = true;
    settings.Host = Server.SocketFolder();
    settings.Port = Server.Port();
    settings.Database = QStringLiteral("show");
    settings.User = QStringLiteral("show");
    settings.Password = QStringLiteral("show-login");
    settings.TlsMode = QStringLiteral("disable");
    settings.Seat = Seat;
    return settings;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    gvtest::TestPostgres server;
    if (!server.Start()
        || !server.CreateUserAndDatabase(
            QStringLiteral("show"), QStringLiteral("show-login"), QStringLiteral("show")))
        return 1;
    gvtest::TempAppFolder home;
    home.UseDemoEngine();
    gvtest::TTestHost host;
    TModeration moderation(host);
    TTeamStore here(SeatOn(server, QStringLiteral("seat-1")), &moderation, home.FilePath("seat-1.jsonl"));
    TTeamStore other(SeatOn(server, QStringLiteral("seat-2")), nullptr, home.FilePath("seat-2.jsonl"));
    if (!gvtest::WaitUntil([&] { return here.IsOnline() && other.IsOnline(); }, 60000))
        return 1;

    auto* source = new TLiveDataSource(host.DataSourceManager());
    source->SetName(QStringLiteral("Derby Night"));
    host.DataSourceManager()->AddDataSource(source);
    source->Config().PlaybackEnabled = true;
    source->Config().FontSize = 9;
    for (int i = 0; i < int(std::size(Posts)); ++i) {
        auto* item = new TContentItem;
        item->SetID(QStringLiteral("post%1").arg(i));
        item->AddField(QStringLiteral("screenname"),
            QStringLiteral("@") + QString::fromUtf8(Posts[i].ScreenName), ftText);
        item->AddField(QStringLiteral("name"), QString::fromUtf8(Posts[i].Name), ftText);
        item->AddField(QStringLiteral("text"), QString::fromUtf8(Posts[i].Text), ftText);
        item->AddField(QStringLiteral("avatar"), QString(), ftImage);
        item->AddField(QStringLiteral("source"), QStringLiteral("Mastodon"), ftText);
        source->Add(item);
    }
    // On air here when seat 2 blocks its author: it stays, floated, and says who blocked it.
    source->PlayAndCueNext(source->ByIndex(1), TTake { TTakeKind::Operator });

    int applied = 0;
    QObject::connect(&here, &TTeamStore::Applied, [&applied] { ++applied; });
    TModerationDecision block;
    block.Kind = QStringLiteral("block");
    block.Network = QStringLiteral("Mastodon");
    block.Subject = QStringLiteral("@freetix");
    block.Value = QStringLiteral("@freetix on Mastodon");
    other.Keep(block);
    TModerationDecision reject;
    reject.Kind = QStringLiteral("reject");
    reject.Network = QStringLiteral("Mastodon");
    reject.Subject = QStringLiteral("post4");
    other.Keep(reject);
    if (!gvtest::WaitUntil([&] { return applied >= 2; }, 60000))
        return 1;

    TfrmRundown rundown(&moderation);
    rundown.setWindowTitle(QStringLiteral("gvTallis - Derby Night (seat-1)"));
    rundown.SetDataSource(source);
    rundown.SetColor(source->Config().RundownColor);
    rundown.resize(1500, 620);
    rundown.show();
    // Wide enough for the whole "blocked by @seat-2, 20:14", as the operator may make it.
    rundown.List()->setColumnWidth(TRundownModel::colState, 200);
    rundown.List()->selectionModel()->setCurrentIndex(
        rundown.Model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return ShootWindow(rundown, out + QStringLiteral("/team-block-from-another-seat.png")) ? 0 : 1;
}
