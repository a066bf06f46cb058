// One autoplay step into the demo lower third that is on air, one preview render, and the longest
// main-thread stall while an autoplay step waits for a picture still downloading.
#include "bench/EveningShow.h"
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestHttpServer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

struct TPlaybackBench {
    gvtest::TempAppFolder Home;
    std::unique_ptr<gvtest::TTestHost> Host;
    TPlaylist* Source = nullptr;
    TPlaybackBench()
    {
        Home.UseDemoEngine();
        Host = std::make_unique<gvtest::TTestHost>();
        Source = AddEveningShow(Host->PlaylistManager(), 300, true);
        Source->Config().Order = poRandom;
        Source->Config().AvoidReplayTime = 0;
        Source->OnSceneShowEvent(nullptr); // the lower third goes on air
    }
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
    TContentScene* scene = bench.Host->PlaybackManager()->SceneList()->Scenes(0);
    for (auto _ : state) {
        const QImage picture
            = bench.Host->PlaybackManager()->GetPreview({ bench.Source->ByIndex(5) }, scene, 640, 360);
        benchmark::DoNotOptimize(picture.width());
    }
}
BENCHMARK(BM_PreviewRender640x360)->Unit(benchmark::kMillisecond);

// The longest gap between the ticks of a 10 ms timer on the main thread while Run runs the event
// loop, less the period: the longest the main thread was held.
class TMainThreadStall {
public:
    static constexpr qint64 TickMs = 10;
    TMainThreadStall()
    {
        FTicker.setTimerType(Qt::PreciseTimer);
        FTicker.setInterval(int(TickMs));
        QObject::connect(&FTicker, &QTimer::timeout, [this] { Tick(); });
    }
    qint64 Measure(const std::function<void()>& Run)
    {
        FLongestGap = FLast = 0;
        FClock.start();
        FTicker.start();
        Run();
        Tick(); // a stall that ended the run is not followed by a tick any more
        FTicker.stop();
        return std::max<qint64>(0, FLongestGap - TickMs);
    }
    qint64 Elapsed() const { return FClock.elapsed(); }

private:
    void Tick()
    {
        FLongestGap = std::max(FLongestGap, FClock.elapsed() - FLast);
        FLast = FClock.elapsed();
    }
    QTimer FTicker;
    QElapsedTimer FClock;
    qint64 FLast = 0, FLongestGap = 0;
};

// Each step plays an item whose avatar comes from a server that takes 200 ms a picture.
void BM_AutoplayPendingPictureStall(benchmark::State& state)
{
    TPlaybackBench bench;
    gvtest::TestHttpServer server;
    gvtest::TestHttpServer::TRoute slow;
    // A real picture, decoded once before the measure: the first decode in a process loads the
    // image format plug-ins.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QBuffer buffer(&slow.Body);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    QImage::fromData(slow.Body);
    slow.DelayMs = 200;
    server.Serve("/avatar.jpg", slow);
    auto* playlist = new TPlaylist(bench.Host->PlaylistManager());
    bench.Host->PlaylistManager()->Add(playlist);
    playlist->Config().AutoPlayTime = 0.05f;

    TMainThreadStall stall;
    int round = 0;
    const auto playOne = [&]() -> qint64 {
        auto* item = new TContentItem;
        item->SetID(QStringLiteral("pending%1").arg(++round));
        item->AddField("text", QStringLiteral("A post with its picture on the way"), ftText);
        item->AddField("avatar", server.Url(QStringLiteral("/avatar.jpg?%1").arg(round)).toString(), ftImage);
        TContentItem* kept = playlist->AddItem(item);
        playlist->SetNextItem(kept);
        const qint64 longest = stall.Measure([&] {
            playlist->SetAutoPlay(true);
            while (kept->Status() != csOnAir && stall.Elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            playlist->SetAutoPlay(false);
        });
        if (kept->Status() != csOnAir)
            state.SkipWithError("the item never went on air");
        // The next round starts with no download in flight.
        while (kept->CachedAvatarStatus() != cisReady && kept->CachedAvatarStatus() != cisError)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return longest;
    };
    playOne(); // the first play into a new engine fills its caches
    qint64 worst = 0;
    for (auto _ : state)
        worst = std::max(worst, playOne());
    state.counters["stall_ns"] = double(worst) * 1e6;
}
BENCHMARK(BM_AutoplayPendingPictureStall)->Unit(benchmark::kMillisecond)->Iterations(4);

// The same measure over an idle event loop for as long as a step takes: what the machine itself adds.
void BM_IdleMainThreadStall(benchmark::State& state)
{
    TMainThreadStall stall;
    qint64 worst = 0;
    for (auto _ : state) {
        worst = std::max(worst, stall.Measure([&] {
            while (stall.Elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }));
    }
    state.counters["stall_ns"] = double(worst) * 1e6;
}
BENCHMARK(BM_IdleMainThreadStall)->Unit(benchmark::kMillisecond)->Iterations(4);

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
