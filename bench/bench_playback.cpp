// One autoplay step into the demo lower third that is on air, one preview render, and the longest
// main-thread stall while an autoplay step waits for a picture still downloading.
#include "TContentItem.h"
#include "TContentScene.h"
#include "TPlaybackManager.h"
#include "TPlaylist.h"
#include "TPlaylistManager.h"
#include "TempAppFolder.h"
#include "TestHttpServer.h"
#include "TgsHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

struct TPlaybackBench {
    gvtest::TempAppFolder Home;
    TgsHost Host;
    TPlaylist* Source = nullptr;
    TPlaybackBench()
    {
        Home.WriteFile("Engine/Engine.ini",
                       QStringLiteral("Project=%1/Engine/Project.xml\nClock=false\n").arg(QStringLiteral(GV_DEMO_DIR)).toUtf8());
        SetgsHost(&Host);
        Host.Init();
        Source = new TPlaylist(Host.PlaylistManager());
        Host.PlaylistManager()->Add(Source);
        Source->Config().Order = poRandom;
        Source->Config().AvoidReplayTime = 0;
        for (int i = 0; i < 300; ++i) {
            auto* item = new TContentItem;
            item->SetID(QString::number(i));
            item->AddField("name", QStringLiteral("Name %1").arg(i), ftText);
            item->AddField("screenname", QStringLiteral("@user%1").arg(i), ftText);
            item->AddField("text", QStringLiteral("A post of the evening show number %1").arg(i), ftText);
            item->AddField("avatar", QString(), ftImage);
            Source->Add(item);
        }
        Source->OnSceneShowEvent(nullptr); // the lower third goes on air
    }
    ~TPlaybackBench() { SetgsHost(nullptr); }
};

void BM_AutoplayStepOnAir(benchmark::State& state)
{
    TPlaybackBench bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Source->OnSceneShowEvent(nullptr)); // choose, fill, play a change
}
BENCHMARK(BM_AutoplayStepOnAir)->Unit(benchmark::kMicrosecond);

void BM_PreviewRender640x360(benchmark::State& state)
{
    TPlaybackBench bench;
    TContentScene* scene = bench.Host.PlaybackManager()->SceneList()->Scenes(0);
    for (auto _ : state) {
        const QImage picture = bench.Host.PlaybackManager()->GetPreview({bench.Source->ByIndex(5)}, scene, 640, 360);
        benchmark::DoNotOptimize(picture.width());
    }
}
BENCHMARK(BM_PreviewRender640x360)->Unit(benchmark::kMillisecond);

// Each step plays an item whose avatar comes from a server that takes 200 ms a picture, while a
// 10 ms timer on the main thread measures the longest gap between its ticks.
void BM_AutoplayPendingPictureStall(benchmark::State& state)
{
    TPlaybackBench bench;
    gvtest::TestHttpServer server;
    gvtest::TestHttpServer::TRoute slow;
    slow.Body = "not a picture, which does not matter here";
    slow.DelayMs = 200;
    server.Serve("/avatar.jpg", slow);
    auto* playlist = new TPlaylist(bench.Host.PlaylistManager());
    bench.Host.PlaylistManager()->Add(playlist);
    playlist->Config().AutoPlayTime = 0.05f;

    constexpr qint64 TickMs = 10;
    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(int(TickMs));
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    qint64 worst = 0;
    int round = 0;
    for (auto _ : state) {
        auto* item = new TContentItem;
        item->SetID(QStringLiteral("pending%1").arg(++round));
        item->AddField("text", QStringLiteral("A post with its picture on the way"), ftText);
        item->AddField("avatar", server.Url(QStringLiteral("/avatar.jpg?%1").arg(round)).toString(), ftImage);
        TContentItem* kept = playlist->AddItem(item);
        playlist->RequestImage(kept);
        playlist->SetNextItem(kept);
        last = longestGap = 0;
        clock.start();
        ticker.start();
        playlist->SetAutoPlay(true);
        while (kept->Status() != csOnAir && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // A stall that ended the wait is not followed by a tick any more.
        longestGap = std::max(longestGap, clock.elapsed() - last);
        playlist->SetAutoPlay(false);
        ticker.stop();
        worst = std::max(worst, longestGap);
        if (kept->Status() != csOnAir)
            state.SkipWithError("the item never went on air");
        // The next round starts with no download in flight.
        while (kept->CachedAvatarStatus() != cisReady && kept->CachedAvatarStatus() != cisError
            && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.counters["stall_ns"] = double(std::max<qint64>(0, worst - TickMs)) * 1e6;
}
BENCHMARK(BM_AutoplayPendingPictureStall)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
