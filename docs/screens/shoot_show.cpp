// Takes the screenshots of the first screen after the demo question and of the main window during
// a show: the program strip with two scenes on air and a failing feed in the "Data Sources"
// panel, in the designed colours and in the dark theme. Run it under a display:
// xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/shoot_show docs/screens
#include "app/TgsHost.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "docs/screens/ShootWindow.h"
#include "feeds/TFeedSource.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"
#include "ui/TfrmRundown.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTcpServer>

namespace {

const char* const Posts[][3] = {
    { "@alexmorgan", "Alex Morgan",
        "What a night at the harbour! The whole city came out to watch the lights." },
    { "@samrivera", "Sam Rivera", "The harbour lights are back and they look better than ever." },
    { "@jordanlee", "Jordan Lee", "Front row for the opening set. The sound in this place is unreal." },
    { "@priyanair", "Priya Nair", "Café by the water, fireworks in twenty minutes. Perfect evening so far." },
};

void Fill(TBaseDataSource* Source, const QString& Prefix)
{
    for (int i = 0; i < 4; ++i) {
        auto* item = new TContentItem;
        item->SetID(Prefix + QString::number(i));
        item->AddField("screenname", QString::fromUtf8(Posts[i][0]), ftText);
        item->AddField("name", QString::fromUtf8(Posts[i][1]), ftText);
        item->AddField("text", QString::fromUtf8(Posts[i][2]), ftText);
        item->AddField("avatar", QString(), ftImage);
        Source->Add(item);
    }
}

void Play(TBaseDataSource* Source)
{
    auto* rundown = static_cast<TfrmRundown*>(Source->Form());
    rundown->ShowItem(Source->First());
    rundown->findChild<QAction*>(QStringLiteral("actionPlay"))->trigger();
}

// The demo playlist installed, as a Yes to the first-start question leaves it.
void ShootFirstScreen(const QString& File)
{
    gvtest::TempAppFolder home;
    home.UseDemoEngine(true);
    QFile demo(QStringLiteral(GV_DEMO_DIR "/Content/Playlists.xml"));
    demo.open(QIODevice::ReadOnly);
    home.WriteFile("Playlists.xml", demo.readAll());
    gvtest::TTestHost host;
    {
        TfrmMain main;
        TfrmDataSources dataSources(host.DataSourceManager());
        TfrmPlaylists playlists(host.PlaylistManager());
        main.Init(&dataSources, &playlists);
        main.resize(1800, 1000);
        main.show();
        main.ShowFirstPlaylist();
        ShootWindow(main, File, 1500);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    ShootFirstScreen(out + "/first-screen.png");
    gvtest::TempAppFolder home;
    home.UseDemoEngine(true);
    gvtest::TTestHost host;
    {
        TfrmMain main;
        TfrmDataSources dataSources(host.DataSourceManager());
        TfrmPlaylists playlists(host.PlaylistManager());
        main.Init(&dataSources, &playlists);
        main.resize(1800, 1000);
        main.show();

        TDataSourceManager* sources = host.DataSourceManager();
        TLiveDataSource* wall = sources->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
        wall->SetName("Harbour Festival");
        sources->AddDataSource(wall);
        wall->SetStyle(0);
        // A feed whose server is down: nothing listens on the port any more.
        TLiveDataSource* down = sources->Factories()->ByUID(FourCCToUID("ARKT"))->CreateDataSource();
        down->SetName("Stadium Wall");
        sources->AddDataSource(down);
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 deadPort = probe.serverPort();
        probe.close();
        auto* plugin = dynamic_cast<TFeedSource*>(down->Source.get());
        plugin->Config().SetURL(QStringLiteral("http://127.0.0.1:%1/wall").arg(deadPort));
        plugin->Config().SetRefreshRate(5);
        down->SetAutoRefresh(true);
        auto* playlist = new TPlaylist(host.PlaylistManager());
        playlist->SetName("Evening Show");
        host.PlaylistManager()->Add(playlist);
        playlist->SetStyle(1);
        Fill(wall, "w");
        Fill(playlist, "p");
        sources->ShowDataSource(wall);
        host.PlaylistManager()->ShowPlaylist(playlist);
        Play(wall);
        Play(playlist);
        playlist->SetAutoPlay(true);
        gvtest::WaitUntil([&] { return plugin->Health().ConsecutiveFailures() > 0; });
        ShootWindow(main, out + "/main-window-show.png", 2500); // time on air, the panel's status repaint
        // The same show under "View > Dark Theme".
        main.findChild<QAction*>(QStringLiteral("actDarkTheme"))->trigger();
        ShootWindow(main, out + "/main-window-dark.png");
        main.findChild<QAction*>(QStringLiteral("actDarkTheme"))->trigger();
        playlist->SetAutoPlay(false);
        // The exit question while the show is on air: it names what the exit takes off air.
        gvtest::WhenModal<QMessageBox>([&](QMessageBox* Box) {
            gvtest::WaitUntil([] { return false; }, 300);
            Box->grab().save(out + "/exit-question.png");
            Box->button(QMessageBox::No)->click();
        });
        main.AskExit();
        down->SetAutoRefresh(false);
    }
    return 0;
}
