// Live chat at a big event: a local TLS chat server pushes a steady stream of messages (500 or
// 2,000 a second) for 60 s into one Twitch source with Max Items 500, shown in a rundown, while
// autoplay takes an item every 2 s into the demo lower third. Reports how far the source's items lag behind
// the server, the main thread's share of one core, the memory from the 10th second on (the series goes to
// stderr) and the messages lost before the cap.
#include "bench/ChatServerThread.h"
#include "bench/MainThreadStall.h"
#include "bench/ResidentMemory.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "content/gsEvents.h"
#include "networks/NetworkFeeds.h"
#include "networks/Twitch/TTwitchSource.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "ui/TfrmRundown.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int RunSeconds = 60;
constexpr int SettleSeconds = 10;

// Counts the items the source takes in and the worst delay since the server sent them; the send time
// in ms rides in the message ID ("m<number>-<ms>").
struct TArrivals {
    TBaseDataSource& Source;
    int Added = 0;
    qint64 WorstLagMs = 0;
    explicit TArrivals(TBaseDataSource& S)
        : Source(S)
    {
        Source.EventLinks()->Add(TEventLink::Of<&TArrivals::OnEvent>(this));
    }
    ~TArrivals() { Source.EventLinks()->Remove(TEventLink::Of<&TArrivals::OnEvent>(this)); }
    void OnEvent(int State, void* Data)
    {
        if (State != evItemAdded)
            return;
        ++Added;
        const qint64 sent = static_cast<TContentItem*>(Data)->ID().section(QLatin1Char('-'), 1).toLongLong();
        WorstLagMs = std::max(WorstLagMs, QDateTime::currentMSecsSinceEpoch() - sent);
    }
};

// An ordinary crowd: 1,000 viewers cheering.
QByteArray CrowdLine(int Sent, const QByteArray& Now)
{
    const QByteArray number = QByteArray::number(Sent);
    return "@badge-info=;badges=;color=#1E90FF;display-name=Viewer" + number.right(3) + ";emotes=;id=m"
        + number + "-" + Now + ";mod=0;room-id=713936733;subscriber=0;tmi-sent-ts=" + Now
        + ";turbo=0;user-id=7139" + number.right(3) + ";user-type= :viewer" + number.right(3) + "!viewer"
        + number.right(3) + "@viewer" + number.right(3) + ".tmi.twitch.tv PRIVMSG #event :message " + number
        + " from the crowd, cheering the last goal of the night";
}

void BM_ChatBurst(benchmark::State& state)
{
    const int perSecond = int(state.range(0));
    for (auto _ : state) {
        gvtest::TempAppFolder home;
        home.UseDemoEngine();
        gvtest::TTestHost host;
        TDataSourceFactories factories(gsHost()->DataSourceManager());
        std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID("TWCH"))->CreateDataSource());
        source->SetName(QStringLiteral("Event chat"));
        source->Config().MaxItems = 500;
        source->Config().AutoPlayTime = 2;
        source->Config().AvoidReplayTime = 0;
        source->SetStyle(0);
        auto* chat = dynamic_cast<TTwitchSource*>(source->Source.get());
        TChatServerThread server(perSecond, CrowdLine);
        chat->Config().SetURL(server.Address());
        chat->SetSetting(QStringLiteral("channel"), QStringLiteral("event"));
        chat->SetSetting(QStringLiteral("cacert"), QStringLiteral(GV_NETWORK_FIXTURES "/tls-ca.pem"));
        TArrivals arrivals(*source);
        // The operator's rundown of the source repaints with every batch.
        TfrmRundown rundown;
        rundown.SetDataSource(source.get());
        rundown.resize(1300, 800);
        rundown.show();
        source->RefreshData();
        QElapsedTimer wait;
        wait.start();
        while (server.Joins() == 0 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (server.Joins() == 0) {
            state.SkipWithError("the source did not join the chat");
            return;
        }
        source->SetAutoPlay(true);
        server.Start();
        const qint64 cpuStart = ThreadCpuNs();
        QElapsedTimer run;
        run.start();
        QList<double> memory;
        // A real event loop that sleeps while nothing is due, as the program's does.
        QEventLoop loop;
        QTimer sample;
        sample.setInterval(1000);
        int plays = 0;
        QString lastOnAir;
        QObject::connect(&sample, &QTimer::timeout, [&] {
            memory << ResidentMB();
            // Autoplay really plays: the item on air changes every 2 s.
            if (const TContentItem* onAir = source->LastOnAirItem(); onAir && onAir->ID() != lastOnAir) {
                lastOnAir = onAir->ID();
                ++plays;
            }
            if (memory.size() >= RunSeconds)
                loop.quit();
        });
        sample.start();
        loop.exec();
        const double cpuShare = double(ThreadCpuNs() - cpuStart) / double(run.nsecsElapsed()) * 100.0;
        const int sent = server.Stop();
        QElapsedTimer drain;
        drain.start();
        while (arrivals.Added < sent && drain.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        source->SetAutoPlay(false);
        chat->Disconnect();

        QStringList series;
        for (int i = 0; i < memory.size(); ++i)
            series << QStringLiteral("%1s:%2").arg(i + 1).arg(memory[i], 0, 'f', 1);
        std::fprintf(stderr, "%d msg/s resident MB by second: %s\n", perSecond, qPrintable(series.join(' ')));
        const QList<double> settled = memory.mid(SettleSeconds - 1);
        const double settledMax = *std::max_element(settled.begin(), settled.end());
        state.counters["lag_max_ms"] = double(arrivals.WorstLagMs);
        state.counters["main_cpu_pct"] = cpuShare;
        state.counters["rss_MB_10s"] = settled.first();
        state.counters["rss_growth_MB_after_10s"] = settledMax - settled.first();
        state.counters["sent"] = sent;
        state.counters["lost_before_cap"] = sent - arrivals.Added;
        state.counters["items"] = source->Count();
        state.counters["plays_seen"] = plays;
    }
}

} // namespace

BENCHMARK(BM_ChatBurst)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterNetworkFeeds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
