// What the operator's truth costs the main thread: the program strip and the health column of
// the "Data Sources" panel while 20 feeds refresh every second and four playlists autoplay every
// 2 s. The same show (20 s) runs first without those views and then with them; the difference in the
// main thread's CPU time, as a share of one core, is their cost.
#include "app/TgsHost.h"
#include "bench/ShowSeconds.h"
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "feeds/TFeedSource.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHttpServer.h"
#include "ui/TProgramStrip.h"
#include "ui/TfrmDataSources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

qint64 ThreadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QByteArray FeedAnswer(int Source)
{
    QByteArray body = "<statuses>";
    for (int i = 0; i < 20; ++i)
        body += QStringLiteral("<status><id>%1-%2</id><text>Post %2 of feed %1: what a finish tonight</text>"
                               "<user><screen_name>fan%2</screen_name><name>Fan %2</name></user></status>")
                    .arg(Source)
                    .arg(i)
                    .toUtf8();
    return body + "</statuses>";
}

// Main-thread CPU time over Seconds of the show, in ns.
qint64 RunShow(int Seconds)
{
    const qint64 start = ThreadCpuNs();
    QTimer stop;
    stop.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
    stop.start(Seconds * 1000);
    loop.exec();
    return ThreadCpuNs() - start;
}

void BM_OperatorViews(benchmark::State& State)
{
    const int seconds = ShowSeconds(20);
    gvtest::TempAppFolder home;
    home.UseDemoEngine(true);
    auto host = std::make_unique<TgsHost>();
    SetgsHost(host.get());
    host->Init();
    gvtest::TestHttpServer server;
    for (int i = 0; i < 20; ++i) {
        const QString path = QStringLiteral("/feed%1").arg(i);
        server.Serve(path, FeedAnswer(i), "application/xml");
        TLiveDataSource* source
            = host->DataSourceManager()->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
        source->SetName(QStringLiteral("Feed %1").arg(i));
        host->DataSourceManager()->AddDataSource(source);
        auto* plugin = dynamic_cast<TFeedSource*>(source->Source.get());
        plugin->Config().SetURL(server.Url(path).toString());
        plugin->Config().SetRefreshRate(1);
        source->SetStyle(i % 2);
        source->SetAutoRefresh(true);
    }
    for (int i = 0; i < 4; ++i) {
        auto* playlist = new TPlaylist(host->PlaylistManager());
        playlist->SetName(QStringLiteral("Show %1").arg(i));
        host->PlaylistManager()->Add(playlist);
        playlist->SetStyle(i % 2);
        for (int j = 0; j < 30; ++j) {
            auto* item = new TContentItem;
            item->SetID(QStringLiteral("p%1-%2").arg(i).arg(j));
            item->AddField(QStringLiteral("name"), QStringLiteral("Guest %1").arg(j), ftText);
            item->AddField(QStringLiteral("text"), QStringLiteral("Playlist post %1").arg(j), ftText);
            playlist->Add(item);
        }
        playlist->Config().AutoPlayTime = 2;
        playlist->SetAutoPlay(true);
    }
    double baseline = 0, withViews = 0;
    quint64 refreshes = 0;
    for (auto _ : State) {
        baseline = double(RunShow(seconds));
        TProgramStrip strip;
        strip.resize(1600, 92);
        strip.show();
        TfrmDataSources panel(host->DataSourceManager());
        panel.resize(700, 500);
        panel.show();
        withViews = double(RunShow(seconds));
        refreshes = strip.RefreshCount();
    }
    const double wall = seconds * 1e9;
    State.counters["baseline_pct"] = baseline / wall * 100;
    State.counters["with_views_pct"] = withViews / wall * 100;
    State.counters["views_pct"] = (withViews - baseline) / wall * 100;
    State.counters["strip_refreshes"] = double(refreshes);
    for (int i = 0; i < host->DataSourceManager()->Count(); ++i)
        host->DataSourceManager()->Item(i)->SetAutoRefresh(false);
    // The host's services reach the host while they go.
    host.reset();
    SetgsHost(nullptr);
}
BENCHMARK(BM_OperatorViews)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
