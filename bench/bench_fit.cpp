// The fit check of 1,000 items that arrive in one burst into the demo lower third: how long until
// every item carries its result, and how much main-thread CPU the check costs meanwhile (the jobs
// made from the items, the answers put on them). The measuring runs on the checker's thread.
#include "bench/MainThreadStall.h"
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "engine/TFitService.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int BurstSize = 1000;

// Sums the main thread's CPU time over every event it handles while counting.
class TBusyWatch : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override
    {
        if (!FCounting || QThread::currentThread() != thread())
            return QApplication::notify(Receiver, Event);
        const qint64 start = ThreadCpuNs();
        const bool result = QApplication::notify(Receiver, Event);
        FBusyNs += ThreadCpuNs() - start;
        return result;
    }
    void Start()
    {
        FBusyNs = 0;
        FCounting = true;
    }
    qint64 Stop()
    {
        FCounting = false;
        return FBusyNs;
    }

private:
    bool FCounting = false;
    qint64 FBusyNs = 0;
};

QString PostText(int Index)
{
    // The mix of a live show: short posts, long ones, and some the demo fonts cannot fully draw.
    static const QStringList texts { QStringLiteral("Great show tonight!"),
        QStringLiteral("What a night at the harbour! The whole city came out to watch the lights."),
        QStringLiteral("Front row for the opening set \U0001F9D1 the sound in this place is unreal."),
        QStringLiteral("So much to say about this evening. ").repeated(8) };
    return texts[Index % texts.size()] + QStringLiteral(" #%1").arg(Index);
}

void BM_FitCheckBurst(benchmark::State& state)
{
    gvtest::TempAppFolder home;
    home.UseDemoEngine();
    gvtest::TTestHost host;
    TFitService service(
        *host.ItemGates(), host.EngineLink(), host.DataSourceManager(), host.PlaylistManager());
    auto* source = new TPlaylist(host.PlaylistManager());
    host.PlaylistManager()->Add(source);
    auto* watch = static_cast<TBusyWatch*>(QCoreApplication::instance());
    int round = 0;
    double resultsMs = 0;
    double busyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        source->ClearItems();
        QEventLoop loop;
        const auto allAnswered = [source] {
            for (int i = 0; i < source->Count(); ++i)
                if (!source->ByIndex(i)->Fit() || source->ByIndex(i)->FitPending())
                    return false;
            return true;
        };
        struct TDone {
            QEventLoop* Loop;
            std::function<bool()> AllAnswered;
            TBaseDataSource* Source;
            void OnEvent(int State, void*)
            {
                // Answers come in submission order: once the last item has its answer, all have.
                const TContentItem* last = Source->ByIndex(Source->Count() - 1);
                if (State == evFitChecked && last->Fit() && !last->FitPending() && AllAnswered())
                    Loop->quit();
            }
        } done { &loop, allAnswered, source };
        source->EventLinks()->Add(TEventLink::Of<&TDone::OnEvent>(&done));
        ++round;
        state.ResumeTiming();

        QElapsedTimer elapsed;
        source->BeginUpdate();
        for (int i = 0; i < BurstSize; ++i) {
            auto* item = new TContentItem;
            item->SetID(QStringLiteral("r%1-%2").arg(round).arg(i));
            item->AddField("name", QStringLiteral("Viewer %1").arg(i), ftText);
            item->AddField("screenname", QStringLiteral("@viewer%1").arg(i), ftText);
            item->AddField("text", PostText(i), ftText);
            source->Add(item);
        }
        source->EndUpdate();
        // What the burst itself posted is the feed's work, not the check's; the check starts from
        // a timer, which this leaves alone.
        QCoreApplication::sendPostedEvents();
        watch->Start();
        elapsed.start();
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        resultsMs += elapsed.nsecsElapsed() / 1e6;
        busyMs += watch->Stop() / 1e6;

        state.PauseTiming();
        source->EventLinks()->Remove(TEventLink::Of<&TDone::OnEvent>(&done));
        if (!allAnswered())
            state.SkipWithError("not every item was answered within 60 s");
        state.ResumeTiming();
    }
    state.counters["results_ms"] = resultsMs / double(state.iterations());
    state.counters["main_busy_ms"] = busyMs / double(state.iterations());
}
BENCHMARK(BM_FitCheckBurst)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TBusyWatch app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
