// Takes the fit check's screenshots of this folder from real windows: a playlist's rundown with
// its Fit column, the question of Play on a post that does not fit, and the preview with the red
// outline of a text that runs out of its box. Run it under a display, for example:
// xvfb-run -a -s "-screen 0 1920x1080x24" build/docs/screens/shoot_fit docs/screens
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "docs/screens/ShootWindow.h"
#include "engine/TFitService.h"
#include "engine/TfrmPreview.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"
#include "ui/TRundownModel.h"
#include "ui/TfrmRundown.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QScreen>

namespace {

struct TPost {
    const char* ScreenName;
    const char* Name;
    const char* Text;
};

const TPost Posts[] = {
    { "mara_k", "Mara Keller", "That last-minute equaliser! I have no voice left #derbynight" },
    { "tomfromthe6", "Tom Adeyemi",
        "Keeper of the season, no debate. Three saves in five minutes, one of them with his face, and "
        "then he calmly rolled it out to the full back as if nothing had happened. I have been coming "
        "here for thirty years and I have never seen anything like it. Give that man a statue." },
    { "lina.sport", "Lina S\u00F8rensen",
        "Watching from Copenhagen \U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1 the atmosphere looks unreal" },
    { "coach_dave", "Dave Morris", "Tactical switch at half time changed everything. Back three worked." },
    { "priya_r", "Priya Raman-Wetherington-Konstantinopoulou",
        "My daughter's first match and she picked THIS one" },
    { "hannah_b", "Hannah Brooks", "Shout-out to the stewards at gate C, they were brilliant tonight" },
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    gvtest::TempAppFolder home;
    home.UseDemoEngine();
    gvtest::TTestHost host;
    TFitService fit(*host.ItemGates(), host.EngineLink(), host.DataSourceManager(), host.PlaylistManager());

    auto* playlist = new TPlaylist(host.PlaylistManager());
    playlist->SetName(QStringLiteral("Fan Wall"));
    host.PlaylistManager()->Add(playlist);
    playlist->Config().PlaybackEnabled = true;
    playlist->Config().FitPolicy = fpSkipAutomatic;
    playlist->Config().FontSize = 9;
    for (int i = 0; i < int(std::size(Posts)); ++i) {
        auto* item = new TContentItem;
        item->SetID(QStringLiteral("post%1").arg(i));
        item->AddField(QStringLiteral("screenname"),
            QStringLiteral("@") + QString::fromUtf8(Posts[i].ScreenName), ftText);
        item->AddField(QStringLiteral("name"), QString::fromUtf8(Posts[i].Name), ftText);
        item->AddField(QStringLiteral("text"), QString::fromUtf8(Posts[i].Text), ftText);
        item->AddField(QStringLiteral("avatar"), QString(), ftImage);
        playlist->Add(item);
    }
    if (!gvtest::WaitUntil([&] {
            for (int i = 0; i < playlist->Count(); ++i)
                if (!fit.IsCurrent(*playlist, *playlist->ByIndex(i)))
                    return false;
            return true;
        }))
        return 1;

    TfrmRundown rundown;
    rundown.setWindowTitle(QStringLiteral("gvTallis - Fan Wall"));
    rundown.SetDataSource(playlist);
    rundown.SetColor(playlist->Config().RundownColor);
    rundown.resize(1500, 820);
    rundown.show();
    rundown.List()->selectionModel()->setCurrentIndex(
        rundown.Model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TfrmPreview* preview = rundown.PreviewForm();
    if (!gvtest::WaitUntil(
            [preview] { return !preview->Picture().isNull() && !preview->Outlines().isEmpty(); }))
        return 1;
    bool ok = ShootWindow(rundown, out + QStringLiteral("/rundown-fit.png"));

    // Play on the post that does not fit: the question names the problem.
    bool asked = false;
    gvtest::WhenModal<QMessageBox>([&](QMessageBox* Box) {
        gvtest::WaitUntil([] { return false; }, 300);
        asked = Box->grab().save(out + QStringLiteral("/fit-question.png"));
        Box->button(QMessageBox::No)->click();
    });
    rundown.findChild<QAction*>(QStringLiteral("actionPlay"))->trigger();
    ok = asked && ok;

    // The preview on its own, larger, as the operator sees it floated.
    rundown.resize(1800, 1000);
    gvtest::WaitUntil([] { return false; }, 500);
    if (!gvtest::WaitUntil(
            [preview] { return !preview->Picture().isNull() && !preview->Outlines().isEmpty(); }))
        return 1;
    gvtest::WaitUntil([] { return false; }, 500);
    ok = preview->pnlPreview()
             ->grab(preview->PaintBox()->geometry().adjusted(-8, -8, 8, 8))
             .save(out + QStringLiteral("/preview-fit-outline.png"))
        && ok;
    return ok ? 0 : 1;
}
