// Takes the main window and dialog screenshots of this folder from real windows. Run it under a
// display: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/shoot_main docs/screens
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "docs/screens/ShootWindow.h"
#include "networks/NetworkFeeds.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmAddDataSource.h"
#include "ui/TfrmConfigure.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"

#include <QApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QScreen>

namespace {

const char* const Posts[][4] = {
    { "@alexmorgan", "Alex Morgan",
        "What a night at the harbour! The whole city came out to watch the lights.", "Harbour City" },
    { "@samrivera", "Sam Rivera", "The harbour lights are back and they look better than ever.",
        "Northbank" },
    { "@jordanlee", "Jordan Lee", "Front row for the opening set. The sound in this place is unreal.",
        "Old Town" },
    { "@priyanair", "Priya Nair", "Café by the water, fireworks in twenty minutes. Perfect evening so far.",
        "Quayside" },
    { "@tomasruiz", "Tomás Ruiz", "Bring a jacket if you are heading down: the wind off the bay is no joke.",
        "Westport" },
    { "@miachen", "Mia Chen", "Watching from the bridge with the whole family.", "Bridge Street" },
};

void Fill(TBaseDataSource* Source, const QString& Prefix, const QString& Service)
{
    for (int i = 0; i < 6; ++i) {
        auto* item = new TContentItem;
        item->SetID(Prefix + QString::number(i));
        item->AddField("screenname", QString::fromUtf8(Posts[i][0]), ftText);
        item->AddField("name", QString::fromUtf8(Posts[i][1]), ftText);
        item->AddField("text", QString::fromUtf8(Posts[i][2]), ftText);
        item->AddField("location", QString::fromUtf8(Posts[i][3]), ftText);
        item->AddField("avatar", QString(), ftImage);
        item->AddField("source", Service, ftText);
        Source->Add(item);
        item->SetCachedAvatarStatus(cisReady);
    }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterNetworkFeeds();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    gvtest::TempAppFolder home;
    home.UseDemoEngine();
    gvtest::TTestHost host;
    // Closing the windows at the end asks the exit question: No, as nothing is to be saved.
    const gvtest::TQuestionAnswerer answerer([](const QString&) { return false; });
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
        wall->SetDescription("Mass Relevance stream of the festival hashtag");
        sources->AddDataSource(wall);
        TLiveDataSource* rss = sources->Factories()->ByUID(FourCCToUID("BRSQ"))->CreateDataSource();
        rss->SetName("Newsroom Picks");
        rss->SetDescription("Brisquel selection of the newsroom");
        sources->AddDataSource(rss);
        auto* playlist = new TPlaylist(host.PlaylistManager());
        playlist->SetName("Evening Show");
        host.PlaylistManager()->Add(playlist);
        Fill(wall, "w", "Mass Relevance");
        Fill(rss, "r", "Brisquel");
        Fill(playlist, "p", "Demo");
        playlist->ByIndex(1)->SetFloated(true);
        sources->ShowDataSource(wall);
        sources->ShowDataSource(rss);
        host.PlaylistManager()->ShowPlaylist(playlist);
        ShootWindow(main, out + "/main-window.png");

        auto* rule = new TGPIItem;
        rule->SetBoard(1);
        rule->SetPin(1);
        rule->SetAction(gaToggleAutoPlay);
        rule->SetDataSource(wall->GUID());
        host.Config()->AddGPIItem(rule);
        TgvConfigData copy;
        copy.Assign(*host.Config());
        TfrmConfigure configure(sources, nullptr, &main);
        configure.SetConfig(&copy);
        configure.Pages()->setCurrentRow(1);
        configure.show();
        ShootWindow(configure, out + "/configure-gpi.png");
        configure.hide();

        TfrmAddDataSource add(sources, &main);
        add.show();
        ShootWindow(add, out + "/add-data-source.png");

        // As an installed copy shows it: its folder in the user's data folder.
        qputenv("GVTALLIS_HOME", "/home/operator/.local/share/Graviel Tallis");
        TfrmAbout about(&main);
        about.show();
        ShootWindow(about, out + "/about.png");
        qputenv("GVTALLIS_HOME", home.Path().toUtf8());
    }
    return 0;
}
