// The output page in headless chromium against the program over loopback: the time from the
// operator's take to the page's first frame of the In, the frames the page keeps during a crawl,
// and the main thread's cost per watching page.
#include "api/TControlServer.h"
#include "api/output/TOutputService.h"
#include "bench/EveningShow.h"
#include "bench/MainThreadStall.h"
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "tests/control/HeadlessBrowser.h"
#include "tests/control/OutputCompare.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

double Percentile(std::vector<double> Values, double Fraction)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(Fraction * double(Values.size())))];
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs the main loop for Ms milliseconds.
void Run(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program over the demo project with its 50 fps clock running, a playlist of posts in the
// lower third, the control server on 127.0.0.1 without a token (so pages need no key) and a
// headless chromium of the frame's size.
struct TOutputBench {
    gvtest::TempAppFolder Home;
    std::unique_ptr<gvtest::TTestHost> Host;
    std::unique_ptr<TControlServer> Server;
    TPlaylist* Show = nullptr;

    TOutputBench()
    {
        Home.UseDemoEngine(true);
        Host = std::make_unique<gvtest::TTestHost>();
        Show = AddEveningShow(Host->PlaylistManager(), 300);
        TControlApiSettings settings;
        settings.Enabled = true;
        settings.Port = 0;
        Server = std::make_unique<TControlServer>(*Host);
        QString error;
        Server->Start(settings, error);
    }
    QString Url(const QString& Query) const
    {
        return QStringLiteral("http://127.0.0.1:%1/output%2").arg(Server->Port()).arg(Query);
    }
    // The crawl on air with 40 long posts queued.
    void StartCrawl() const
    {
        gvPtr<IgvScene> crawl = Scene("Crawl");
        QStringList posts;
        for (int i = 0; i < 40; ++i)
            posts << controltest::outputcase::LongPost;
        controltest::outputcase::FillRun(*Host->EngineLink(), crawl, posts);
        crawl->SetOnline(0, crawl->GetLayer(), true, 0);
    }
    gvPtr<IgvScene> Scene(const QString& Name) const
    {
        gvPtr<IgvScene> scene;
        Host->EngineLink()->Project()->GetSceneByName(Name, scene, true);
        return scene;
    }
};

std::unique_ptr<controltest::THeadlessBrowser> OpenBrowser(TOutputBench& Bench, const QString& Query)
{
    auto browser = std::make_unique<controltest::THeadlessBrowser>(1920, 1080);
    browser->Command("Emulation.setDeviceMetricsOverride",
        { { "width", 1920 }, { "height", 1080 }, { "deviceScaleFactor", 1 }, { "mobile", false } });
    browser->Navigate(Bench.Url(Query));
    browser->WaitFor("window.gvOutput !== undefined && gvOutput.connected");
    return browser;
}

// 200 takes of the operator's Play into the lower third: from the take to the page's first frame
// that draws the scene. The scene animates out between takes.
void BM_TakeToFirstFrame(benchmark::State& state)
{
    TOutputBench bench;
    auto browser = OpenBrowser(bench, "?scene=LowerThird");
    if (!browser->Ready()) {
        state.SkipWithError("chromium did not start");
        return;
    }
    std::vector<double> latenciesMs;
    for (auto _ : state)
        for (int i = 0; i < 200; ++i) {
            browser->WaitFor("!('LowerThird' in gvOutput.onAirSince)");
            const double takenMs = NowMs();
            bench.Show->PlayAndCueNext(bench.Show->NextItem(), TTake());
            if (!browser->WaitFor("'LowerThird' in gvOutput.onAirSince"))
                break;
            latenciesMs.push_back(browser->Evaluate("gvOutput.onAirSince.LowerThird").toDouble() - takenMs);
            bench.Show->AnimateOut();
        }
    state.counters["p50_ms"] = Percentile(latenciesMs, 0.5);
    state.counters["p99_ms"] = Percentile(latenciesMs, 0.99);
    state.counters["takes"] = double(latenciesMs.size());
}
BENCHMARK(BM_TakeToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A crawl on air for 10 s: the engine frames it took against the frames the page drew.
void BM_CrawlFramesKept(benchmark::State& state)
{
    TOutputBench bench;
    auto browser = OpenBrowser(bench, "?scene=Crawl");
    bench.StartCrawl();
    browser->WaitFor("gvOutput.drawn > 0");
    const gvPtr<IgvEngineControl> clock = bench.Host->EngineLink()->Engine()->QueryControl();
    double kept = 0, dropped = 0, received = 0;
    for (auto _ : state) {
        const qint64 firstFrame = clock->GetFrameCount();
        const int drawnBefore = browser->Evaluate("gvOutput.drawn").toInt();
        const int receivedBefore = browser->Evaluate("gvOutput.received").toInt();
        Run(10000);
        const double frames = double(clock->GetFrameCount() - firstFrame);
        const double drawn = browser->Evaluate("gvOutput.drawn").toInt() - drawnBefore;
        kept = 100.0 * std::min(drawn, frames) / std::max(1.0, frames);
        dropped = std::max(0.0, frames - drawn);
        received = 100.0 * (browser->Evaluate("gvOutput.received").toInt() - receivedBefore)
            / std::max(1.0, frames);
    }
    // Frames the page drew (one per animation frame of the browser), and the descriptions that
    // reached it: the difference is the browser's own frame pacing.
    state.counters["kept_pct"] = kept;
    state.counters["dropped"] = dropped;
    state.counters["received_pct"] = received;
}
BENCHMARK(BM_CrawlFramesKept)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The main thread's share of a core over 5 s of a crawl and the lower third on air, first with no
// page watching, then with 20 pages (sockets on a thread of their own).
void BM_MainThreadPerPage(benchmark::State& state)
{
    constexpr int Pages = 20;
    TOutputBench bench;
    bench.StartCrawl();
    bench.Show->PlayAndCueNext(bench.Show->NextItem(), TTake());
    const auto busyPct = [] {
        const qint64 cpuStart = ThreadCpuNs();
        const auto wallStart = std::chrono::steady_clock::now();
        Run(5000);
        const double wallNs
            = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wallStart).count();
        return 100.0 * double(ThreadCpuNs() - cpuStart) / wallNs;
    };
    QThread pageThread;
    pageThread.start();
    std::atomic<int> connected = 0, frames = 0;
    std::vector<std::unique_ptr<QWebSocket>> pages;
    double idle = 0, watched = 0;
    for (auto _ : state) {
        idle = busyPct();
        for (int i = 0; i < Pages; ++i) {
            auto page = std::make_unique<QWebSocket>();
            page->moveToThread(&pageThread);
            QWebSocket* raw = page.get();
            QObject::connect(
                raw, &QWebSocket::textMessageReceived, raw, [&](const QString&) { ++connected; });
            QObject::connect(
                raw, &QWebSocket::binaryMessageReceived, raw, [&](const QByteArray&) { ++frames; });
            const QUrl url(QStringLiteral("ws://127.0.0.1:%1/output/live").arg(bench.Server->Port()));
            QMetaObject::invokeMethod(raw, [raw, url] { raw->open(url); });
            pages.push_back(std::move(page));
        }
        while (connected < Pages)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        watched = busyPct();
    }
    for (auto& page : pages)
        QMetaObject::invokeMethod(
            page.get(), [&page] { page.reset(); }, Qt::BlockingQueuedConnection);
    pageThread.quit();
    pageThread.wait();
    state.counters["idle_pct"] = idle;
    state.counters["pages20_pct"] = watched;
    state.counters["per_page_pct"] = (watched - idle) / Pages;
    state.counters["frames_received"] = double(frames.load());
}
BENCHMARK(BM_MainThreadPerPage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The page against the engine's own render for each demo scene's moments: the worst case.
void BM_PixelDifference(benchmark::State& state)
{
    TOutputBench bench;
    const gvPtr<IgvEngineControl> clock = bench.Host->EngineLink()->Engine()->QueryControl();
    clock->SetClockRunning(false);
    auto browser = OpenBrowser(bench, "?background=black");
    double worstMean = 0, worstShare = 0;
    for (auto _ : state)
        for (const controltest::TOutputCase& test : controltest::OutputCases()) {
            gvPtr<IgvScene> scene = bench.Scene(test.Scene);
            test.Play(*bench.Host->EngineLink(), scene, clock);
            browser->WaitFor(QStringLiteral("gvOutput.drawnFrame === %1 && gvOutput.pending === 0")
                                 .arg(bench.Server->Output().LastFrameSent()));
            browser->Evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");
            const controltest::TOutputDifference difference = controltest::CompareOutput(
                QImage::fromData(browser->Screenshot()), clock->RenderOutput(1920, 1080));
            state.counters[(test.Label + " mean %").toStdString()] = difference.MeanAbsolute / 2.55;
            state.counters[(test.Label + " over16 %").toStdString()] = difference.ShareOver16 * 100;
            worstMean = std::max(worstMean, difference.MeanAbsolute / 2.55);
            worstShare = std::max(worstShare, difference.ShareOver16 * 100);
            scene->SetOffline(0);
            clock->AdvanceFrames(1);
        }
    state.counters["worst_mean_pct"] = worstMean;
    state.counters["worst_over16_pct"] = worstShare;
}
BENCHMARK(BM_PixelDifference)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
