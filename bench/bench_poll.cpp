// A poll at a big event: two local TLS chat servers send 10,000 votes a second each for 60 s, from
// 25,000 viewers each (50,000 in all), into two chat sources that one poll counts (first or last vote
// counting: argument 0 or 1; the table runs the harder, last), while the demo Poll scene shows it on air.
// Reports whether the poll's counts equal the servers' own tally, how long after the last vote the scene
// showed the final figures, the main thread's share of one core and the memory from the 10th second on (the
// series goes to stderr).
#include "bench/ChatServerThread.h"
#include "bench/MainThreadStall.h"
#include "bench/ResidentMemory.h"
#include "bench/ShowSeconds.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"
#include "engine/TPlaybackManager.h"
#include "engine/TSceneList.h"
#include "moderation/TModeration.h"
#include "networks/NetworkFeeds.h"
#include "networks/Twitch/TTwitchSource.h"
#include "polls/PollFeeds.h"
#include "polls/TPollSource.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <array>

namespace {

const int RunSeconds = ShowSeconds(60);
const int SettleSeconds = std::min(10, RunSeconds);
constexpr int VotesPerSecondPerServer = 10000;
constexpr int ViewersPerServer = 25000;
constexpr int Options = 3;

// Who sends message Number of server Server, and for which option: a spread over the viewers, each
// voting again and again for changing options, in every form a vote takes.
struct TVoteMessage {
    int Viewer;
    int Option;
    static TVoteMessage Of(int Server, int Number)
    {
        const int viewer = int((qint64(Number) * 7919) % ViewersPerServer) + Server * ViewersPerServer;
        return { viewer, int((qint64(Number) * 31 + viewer) % Options) };
    }
};

QByteArray VoteLine(int Server, int Number, const QByteArray& Now)
{
    static const std::array<QByteArray, Options> names { "Red", "Blue", "Green" };
    const TVoteMessage vote = TVoteMessage::Of(Server, Number);
    const QByteArray option = QByteArray::number(vote.Option + 1);
    QByteArray text;
    switch (Number % 4) {
    case 0:
        text = option;
        break;
    case 1:
        text = "!" + option;
        break;
    case 2:
        text = "!vote " + option + " let's go";
        break;
    default:
        text = names[size_t(vote.Option)] + "!!";
    }
    const QByteArray login = "viewer" + QByteArray::number(vote.Viewer);
    return "@badge-info=;badges=;display-name=" + login + ";emotes=;id=s" + QByteArray::number(Server) + "m"
        + QByteArray::number(Number) + ";mod=0;room-id=1;tmi-sent-ts=" + Now
        + ";user-id=" + QByteArray::number(vote.Viewer) + ";user-type= :" + login + "!" + login + "@" + login
        + ".tmi.twitch.tv PRIVMSG #event :" + text;
}

std::unique_ptr<TLiveDataSource> ChatSource(
    TDataSourceFactories& Factories, TChatServerThread& Server, int Number)
{
    std::unique_ptr<TLiveDataSource> source(Factories.ByUID(FourCCToUID("TWCH"))->CreateDataSource());
    source->SetName(QStringLiteral("Chat %1").arg(Number));
    // Room for a whole batch (250 ms of 10,000 votes a second): a flood bound below it drops votes.
    source->Config().MaxItems = 5000;
    auto* chat = dynamic_cast<TTwitchSource*>(source->Source.get());
    chat->Config().SetURL(Server.Address());
    chat->SetSetting(QStringLiteral("channel"), QStringLiteral("event"));
    chat->SetSetting(QStringLiteral("cacert"), QStringLiteral(GV_NETWORK_FIXTURES "/tls-ca.pem"));
    source->RefreshData();
    return source;
}

void BM_PollBurst(benchmark::State& state)
{
    for (auto _ : state) {
        gvtest::TempAppFolder home;
        home.UseDemoEngine(true);
        gvtest::TTestHost host;
        TModeration moderation(host);
        // The host's services give the poll its scene and the chats their gates.
        TDataSourceFactories factories(host.DataSourceManager());
        TChatServerThread first(
            VotesPerSecondPerServer, [](int N, const QByteArray& Now) { return VoteLine(0, N, Now); });
        TChatServerThread second(
            VotesPerSecondPerServer, [](int N, const QByteArray& Now) { return VoteLine(1, N, Now); });
        auto chatA = ChatSource(factories, first, 1);
        auto chatB = ChatSource(factories, second, 2);
        std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID("POLL"))->CreateDataSource());
        source->SetName(QStringLiteral("Tonight"));
        auto* poll = dynamic_cast<TPollSource*>(source->Source.get());
        poll->SetPoll(QStringLiteral("Who wins tonight?"),
            { { QStringLiteral("Red"), {} }, { QStringLiteral("Blue"), {} },
                { QStringLiteral("Green"), {} } });
        const bool lastCounts = state.range(0) == 1;
        poll->SetRule(lastCounts ? TPollCount::vrLastCounts : TPollCount::vrFirstCounts);
        poll->SetCountedSources({ chatA->GUID(), chatB->GUID() });
        TSceneList* scenes = host.PlaybackManager()->SceneList();
        for (int i = 0; i < scenes->Count(); ++i)
            if (scenes->Scenes(i)->SceneName() == u"Poll")
                source->SetStyle(i);
        TContentScene* scene = source->Scene();
        QElapsedTimer wait;
        wait.start();
        while ((first.Joins() == 0 || second.Joins() == 0) && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (first.Joins() == 0 || second.Joins() == 0 || !scene) {
            state.SkipWithError("a source did not join its chat, or the demo has no Poll scene");
            return;
        }
        poll->OpenPoll();
        poll->ShowPoll();
        first.Start();
        second.Start();
        const qint64 cpuStart = ThreadCpuNs();
        QElapsedTimer run;
        run.start();
        QList<double> memory;
        QEventLoop loop;
        QTimer sample;
        sample.setInterval(1000);
        QObject::connect(&sample, &QTimer::timeout, [&] {
            memory << ResidentMB();
            if (memory.size() >= RunSeconds)
                loop.quit();
        });
        sample.start();
        loop.exec();
        const double cpuShare = double(ThreadCpuNs() - cpuStart) / double(run.nsecsElapsed()) * 100.0;
        const std::array<int, 2> sent { first.Stop(), second.Stop() };
        QElapsedTimer sinceLastVote;
        sinceLastVote.start();

        // The servers' own tally: each viewer's first or last vote.
        std::vector<int> last(size_t(2 * ViewersPerServer), -1);
        for (int server = 0; server < 2; ++server)
            for (int n = 0; n < sent[size_t(server)]; ++n) {
                const TVoteMessage vote = TVoteMessage::Of(server, n);
                if (lastCounts || last[size_t(vote.Viewer)] < 0)
                    last[size_t(vote.Viewer)] = vote.Option;
            }
        std::array<int, Options> tally {};
        int total = 0;
        for (int option : last)
            if (option >= 0) {
                ++tally[size_t(option)];
                ++total;
            }
        const auto onAir
            = [&](const QString& Object) { return host.EngineLink()->GetText(scene->Scene(), Object); };
        qint64 catchUpMs = -1;
        while (sinceLastVote.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (onAir(QStringLiteral("total1A")) == QString::number(total)
                && onAir(QStringLiteral("votes1A")) == QString::number(tally[0])
                && onAir(QStringLiteral("votes2A")) == QString::number(tally[1])
                && onAir(QStringLiteral("votes3A")) == QString::number(tally[2])) {
                catchUpMs = sinceLastVote.elapsed();
                break;
            }
        }
        int wrong = 0;
        for (int i = 0; i < Options; ++i)
            wrong += std::abs(poll->Count().Votes(i) - tally[size_t(i)]);

        QStringList series;
        for (int i = 0; i < memory.size(); ++i)
            series << QStringLiteral("%1s:%2").arg(i + 1).arg(memory[i], 0, 'f', 1);
        std::fprintf(stderr, "poll resident MB by second: %s\n", qPrintable(series.join(' ')));
        const QList<double> settled = memory.mid(SettleSeconds - 1);
        state.counters["sent"] = sent[0] + sent[1];
        state.counters["voters"] = total;
        state.counters["votes_wrong"] = wrong;
        state.counters["onair_behind_last_vote_ms"] = double(catchUpMs);
        state.counters["main_cpu_pct"] = cpuShare;
        state.counters["rss_MB_10s"] = settled.first();
        state.counters["rss_growth_MB_after_10s"]
            = *std::max_element(settled.begin(), settled.end()) - settled.first();
        source.reset();
    }
}

} // namespace

BENCHMARK(BM_PollBurst)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterNetworkFeeds();
    RegisterPollFeed();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
