// The engine's output for OBS: the main thread's work per published frame, the copy into the
// frame ring, and (with Debian's OBS Studio) the time from a take to the first changed frame
// OBS shows of the gvTallis source.
#include "gvengine/TgvEngine.h"
#include "gvengine/TgvFrameRingWriter.h"
#include "gvengine/TgvSharedFrameOutput.h"
#include "tests/obs/DemoPlay.h"
#include "tests/obs/FrameRingPeek.h"
#include "tests/obs/ObsStudio.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// An application folder with the demo engine, its clock stopped.
struct TDemoFolder {
    QTemporaryDir Dir;
    TDemoFolder(bool ClockRunning = false)
    {
        QDir().mkpath(Dir.filePath(QStringLiteral("Engine")));
        QFile ini(Dir.filePath(QStringLiteral("Engine/Engine.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("Project=%1/Engine/Project.xml\nClock=%2\n")
                      .arg(QStringLiteral(GV_DEMO_DIR),
                          ClockRunning ? QStringLiteral("true") : QStringLiteral("false"))
                      .toUtf8());
    }
    QString Path() const { return Dir.path(); }
};

// Tells the ring Name that a reader is there, as the OBS source does on every poll.
void BeatAsReader(const QString& Name)
{
    const int fd = shm_open(Name.toLocal8Bit().constData(), O_RDWR, 0);
    if (fd < 0)
        return;
    void* memory = mmap(nullptr, sizeof(gv_frame_ring_header), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return;
    __atomic_store_n(
        &static_cast<gv_frame_ring_header*>(memory)->ReaderBeatNs, gvMonotonicNs(), __ATOMIC_RELEASE);
    munmap(memory, sizeof(gv_frame_ring_header));
}

// Three scenes on air, each looping its "In", so every frame is a new picture.
std::vector<gvPtr<IgvScene>> AnimateDemo(const gvPtr<IgvEngine>& Engine)
{
    std::vector<gvPtr<IgvScene>> scenes;
    for (const QString& name :
        { QStringLiteral("LowerThird"), QStringLiteral("Bug"), QStringLiteral("Roll") }) {
        gvPtr<IgvScene> scene = obstest::PlayToEndOfIn(Engine, name);
        gvPtr<IgvAnimController> in;
        if (scene->GetAnimation(QStringLiteral("In"), in))
            in->PlayRange(0, in->GetLength(), true);
        scenes.push_back(scene);
    }
    return scenes;
}

// One engine tick on the main thread with a reader on the program ring (Reader 1) or none
// (Reader 0, the tick alone): the difference is the output's main-thread work per frame.
void BM_MainThreadPerPublishedFrame(benchmark::State& State)
{
    TDemoFolder folder;
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
    TgvSharedFrameOutput* output = static_cast<TgvEngine*>(engine.get())->SharedOutput();
    const QString ring = TgvSharedFrameOutput::RingName(folder.Path(), QString());
    const auto scenes = AnimateDemo(engine);
    const gvPtr<IgvEngineControl> control = engine->QueryControl();
    const bool reader = State.range(0) != 0;
    for (auto _ : State) {
        State.PauseTiming();
        if (reader)
            BeatAsReader(ring);
        // The worker's copy runs beside the main thread, not in it.
        output->WaitIdle();
        State.ResumeTiming();
        control->AdvanceFrames(1);
    }
    output->WaitIdle();
    State.counters["published"] = double(output->PublishedCount());
}
BENCHMARK(BM_MainThreadPerPublishedFrame)->Arg(0)->Arg(1)->ArgName("reader")->Unit(benchmark::kMillisecond);

// The worker's copy of one 1920 x 1080 frame into the ring.
void BM_RingCopy1080(benchmark::State& State)
{
    TgvFrameRingWriter writer;
    writer.Open(QStringLiteral("/gvtallis-bench-%1").arg(getpid()), 1920, 1080, 50);
    QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(10, 20, 30, 200));
    quint64 frame = 0;
    for (auto _ : State)
        writer.Publish(picture, ++frame);
    State.SetBytesProcessed(qint64(State.iterations()) * picture.sizeInBytes());
}
BENCHMARK(BM_RingCopy1080)->Unit(benchmark::kMillisecond);

// From a take (a scene put on air in a running engine) to the first OBS picture of the source
// that shows it, over 100 takes; a small screenshot keeps OBS's answer quick.
void BM_TakeToFirstChangedObsFrame(benchmark::State& State)
{
    obstest::TObsStudio& obs = obstest::SharedObs();
    if (!obs.StartError().isEmpty()) {
        State.SkipWithError(qPrintable(QStringLiteral("OBS cannot start: ") + obs.StartError()));
        return;
    }
    TDemoFolder folder(true);
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
    const QString ring = TgvSharedFrameOutput::RingName(folder.Path(), QString());
    // A name of its own per run: OBS may still hold the input of the run before while it goes.
    static int runs = 0;
    const QString source = QStringLiteral("gvTallis latency %1").arg(++runs);
    const obstest::TObsAnswer program = obs.Obs().Call(QStringLiteral("GetCurrentProgramScene"));
    obs.Obs().Call(QStringLiteral("CreateInput"),
        { { QStringLiteral("sceneName"), program.Data.value(QStringLiteral("currentProgramSceneName")) },
            { QStringLiteral("inputName"), source },
            { QStringLiteral("inputKind"), QStringLiteral("gvtallis_program") },
            { QStringLiteral("inputSettings"),
                QJsonObject { { QStringLiteral("folder"), folder.Path() } } } });
    const auto covered = [&] {
        const obstest::TObsAnswer shot = obs.Obs().Call(QStringLiteral("GetSourceScreenshot"),
            { { QStringLiteral("sourceName"), source },
                { QStringLiteral("imageFormat"), QStringLiteral("png") },
                { QStringLiteral("imageWidth"), 64 }, { QStringLiteral("imageHeight"), 36 } });
        QString data = shot.Data.value(QStringLiteral("imageData")).toString();
        const QImage picture = QImage::fromData(
            QByteArray::fromBase64(data.mid(data.indexOf(QLatin1Char(',')) + 1).toLatin1()));
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(argb.pixel(x, y)) > 0)
                    return true;
        return false;
    };
    const auto waitFor = [&](bool Shown) {
        QDeadlineTimer deadline(30000);
        bool now = covered();
        while (now != Shown && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            now = covered();
        }
        return now == Shown;
    };
    std::vector<double> latencies;
    bool answered = true;
    for (auto _ : State) {
        for (int take = 0; take < 100 && answered; ++take) {
            answered = waitFor(false);
            QElapsedTimer clock;
            clock.start();
            gvPtr<IgvScene> scene = obstest::PlayToEndOfIn(engine, QStringLiteral("FullScreen"));
            answered = answered && waitFor(true);
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
            scene->SetOffline(0);
        }
    }
    obs.Obs().Call(QStringLiteral("RemoveInput"), { { QStringLiteral("inputName"), source } });
    if (!answered) {
        State.SkipWithError("OBS's picture of the source did not follow a take within 30 s");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    State.counters["p50_ms"] = latencies[latencies.size() / 2];
    State.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    State.counters["takes"] = double(latencies.size());
}
BENCHMARK(BM_TakeToFirstChangedObsFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    obstest::StopSharedObs();
    return 0;
}
