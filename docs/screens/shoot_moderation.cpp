// Takes the moderation screenshots of this folder from real windows: a source that requires
// approval, and the "As-Run" dock after a short show. Run it under a display, for example:
// xvfb-run -a -s "-screen 0 1920x1080x24" build/docs/screens/shoot_moderation docs/screens
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "docs/screens/ShootWindow.h"
#include "moderation/TModeration.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"
#include "ui/TAsRunDock.h"
#include "ui/TRundownModel.h"
#include "ui/TfrmRundown.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QScreen>
#include <QTableWidget>

namespace {

struct TPost {
    const char* ScreenName;
    const char* Name;
    const char* Text;
    TApproval Approval;
};

const TPost Posts[] = {
    { "mara_k", "Mara Keller", "That last-minute equaliser! I have no voice left #derbynight", apApproved },
    { "tomfromthe6", "Tom Adeyemi", "Keeper of the season, no debate. Three saves in five minutes.",
        apApproved },
    { "lina.sport", "Lina S\u00F8rensen", "Watching from Copenhagen, the atmosphere looks unreal tonight",
        apPending },
    { "coach_dave", "Dave Morris", "Tactical switch at half time changed everything. Back three worked.",
        apPending },
    { "spam4u", "Free Tickets", "Click here for free tickets!!!", apRejected },
    { "priya_r", "Priya Raman", "My daughter's first match in the stadium and she picked THIS one",
        apApproved },
    { "elcalvo", "Jorge Calvo", "Que partido. Que noche. #derbynight", apPending },
    { "hannah_b", "Hannah Brooks", "Shout-out to the stewards at gate C, they were brilliant tonight",
        apPending },
    { "statsguy", "Owen Patel", "62% possession, 14 shots, 1 goal. Finishing needs work.", apApproved },
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    gvtest::TempAppFolder home;
    home.UseDemoEngine();
    gvtest::TTestHost host;
    TModeration moderation(host);

    auto* source = new TLiveDataSource(host.DataSourceManager());
    source->SetName(QStringLiteral("Derby Night"));
    host.DataSourceManager()->AddDataSource(source);
    source->Config().PlaybackEnabled = true;
    source->Config().RequireApproval = true;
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
        // Decided by hand: new items of a source that requires approval arrive pending.
        item->SetApproval(Posts[i].Approval);
    }

    // A short show: the operator plays, autoplay follows, a reject and a refused take.
    source->PlayAndCueNext(source->ByIndex(0), TTake { TTakeKind::Operator });
    source->OnSceneShowEvent(nullptr);
    moderation.Approve(*source, *source->ByIndex(3));
    moderation.Reject(*source, *source->ByIndex(4));
    moderation.Authors().Add(
        TAuthorList::akBlocked, { QStringLiteral("Mastodon"), QStringLiteral("statsguy") });
    source->PlayAndCueNext(source->ByIndex(8), TTake { TTakeKind::GPI, 1, 2 });

    TfrmRundown rundown(&moderation);
    rundown.setWindowTitle(QStringLiteral("gvTallis - Derby Night"));
    rundown.SetDataSource(source);
    rundown.SetColor(source->Config().RundownColor);
    rundown.resize(1500, 820);
    rundown.show();
    rundown.List()->selectionModel()->setCurrentIndex(
        rundown.Model()->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    bool ok = ShootWindow(rundown, out + QStringLiteral("/moderation-approval.png"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("gvTallis - As-Run"));
    auto* dock = new TAsRunDock(&moderation, &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    window.resize(1500, 420);
    window.show();
    ok = ShootWindow(window, out + QStringLiteral("/as-run.png")) && ok;
    return ok ? 0 : 1;
}
