// One autoplay step into the demo lower third that is on air, and one preview render.
#include "TContentItem.h"
#include "TContentScene.h"
#include "TPlaybackManager.h"
#include "TPlaylist.h"
#include "TPlaylistManager.h"
#include "TempAppFolder.h"
#include "TgsHost.h"

#include <QApplication>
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
