#include "engine/api/gvEngineApi.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

gvPtr<IgvEngine> DemoEngine()
{
    TgvEngineSettings settings;
    settings.ProjectFile = QStringLiteral(GV_DEMO_DIR "/Engine/Project.xml");
    settings.ClockRunning = false;
    return CogvEngine::Create(settings);
}

gvPtr<IgvScene> Instance(const gvPtr<IgvEngine>& Engine, const char* Name)
{
    gvPtr<IgvProject> project;
    gvPtr<IgvScene> scene;
    Engine->GetProject(0, project);
    project->GetSceneByName(QLatin1String(Name), scene, true);
    return scene;
}

// The lower third at the end of its "In", rendered at full size.
void BM_RenderFrameLowerThird1080(benchmark::State& State)
{
    gvPtr<IgvEngine> engine = DemoEngine();
    gvPtr<IgvScene> scene = Instance(engine, "LowerThird");
    gvPtr<IgvAnimController> in;
    scene->GetAnimation(QStringLiteral("In"), in);
    in->SetPosition(in->GetLength());
    for (auto _ : State) {
        gvPtr<IgvImage> image;
        scene->RenderFrame(0, 1920, -1080, image, true, false);
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_RenderFrameLowerThird1080)->Unit(benchmark::kMillisecond);

// One clock tick with eight scenes on air, every one animating, and a running crawl besides.
void BM_TickEightScenesAndCrawl(benchmark::State& State)
{
    gvPtr<IgvEngine> engine = DemoEngine();
    std::vector<gvPtr<IgvScene>> scenes;
    for (const char* name :
        { "LowerThird", "LowerThird", "LowerThird", "FullScreen", "FullScreen", "Roll", "Bug", "Bug" }) {
        gvPtr<IgvScene> scene = Instance(engine, name);
        gvPtr<IgvAnimController> loop;
        if (scene->GetAnimation(QStringLiteral("In"), loop))
            loop->PlayRange(0, loop->GetLength(), true);
        scene->GetSceneDirector()->PlayRange(0, scene->GetSceneDirector()->GetLength(), true);
        scene->SetOnline(0, scene->GetLayer(), true, 0);
        scenes.push_back(scene);
    }
    gvPtr<IgvScene> crawl = Instance(engine, "Crawl");
    gvPtr<IgvSceneGroup> group = crawl->QueryGroup();
    gvPtr<IgvScene> member;
    group->GetMember(0, member);
    group->SetGroupOption(gvGroupRepeat);
    for (int i = 0; i < 4; ++i) {
        gvPtr<IgvScene> copy;
        member->CopyScene(copy);
        group->AppendScene(copy);
    }
    group->StartRun();
    crawl->SetOnline(0, crawl->GetLayer(), true, 0);
    gvPtr<IgvEngineControl> control = engine->QueryControl();
    for (auto _ : State)
        control->AdvanceFrames(1);
    State.counters["frames"] = double(control->GetFrameCount());
}
BENCHMARK(BM_TickEightScenesAndCrawl)->Unit(benchmark::kMicrosecond);

// What the output window does every frame: compose the program output of the same eight scenes.
void BM_ProgramOutput1080(benchmark::State& State)
{
    gvPtr<IgvEngine> engine = DemoEngine();
    std::vector<gvPtr<IgvScene>> scenes;
    for (const char* name : { "FullScreen", "LowerThird", "Roll", "Crawl", "Bug" }) {
        gvPtr<IgvScene> scene = Instance(engine, name);
        scene->GetSceneDirector()->SetPosition(scene->GetSceneDirector()->GetLength());
        scene->SetOnline(0, scene->GetLayer(), true, 0);
        scenes.push_back(scene);
    }
    for (auto _ : State)
        benchmark::DoNotOptimize(engine->QueryControl()->RenderOutput(1920, 1080));
}
BENCHMARK(BM_ProgramOutput1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
