// Ten seats of one show on one PostgreSQL server, each making 50 decisions a second: how many
// decisions never reach every other seat, how long until every seat has each one (p99), and the
// longest main-thread stall. All seats share this process's main thread, so the stall is an
// upper bound for any one seat. GV_TEAM_BENCH_SECONDS sets the run (15 s by default; 60 s for
// the figures of record).
#include "bench/MainThreadStall.h"
#include "team/TTeamStore.h"
#include "tests/support/TestPostgres.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Seats = 10;
constexpr int DecisionsPerSecond = 50;
const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("bench-login");

gvtest::TestPostgres& Server()
{
    static gvtest::TestPostgres server;
    if (!server.Running() && server.Start())
        server.CreateUserAndDatabase(User, Password, User);
    return server;
}

void SpinUntil(const std::function<bool()>& Done, int TimeoutMs)
{
    QDeadlineTimer deadline(TimeoutMs);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_TeamTenSeats(benchmark::State& state)
{
    auto* app = static_cast<TStallWatch*>(QCoreApplication::instance());
    const int seconds = qEnvironmentVariableIsSet("GV_TEAM_BENCH_SECONDS")
        ? qEnvironmentVariableIntValue("GV_TEAM_BENCH_SECONDS")
        : 15;
    static int shows = 0;
    for (auto _ : state) {
        gvtest::TestPostgres& server = Server();
        const QString database = QStringLiteral("bench%1").arg(++shows);
        server.Sql(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(database, User));
        if (!server.Running() || !server.Error().isEmpty()) {
            state.SkipWithError(server.Error().toStdString().c_str());
            return;
        }
        QTemporaryDir journals;
        std::vector<std::unique_ptr<TTeamStore>> seats;
        // By decision: when it was made (ms since the epoch), how many seats have it, the last arrival.
        struct TTrack {
            qint64 Made = 0;
            int Arrived = 0;
            qint64 Last = 0;
        };
        QHash<QString, TTrack> tracks;
        for (int i = 0; i < Seats; ++i) {
            TTeamSettings settings;
            settings.Enabled = true;
            settings.Host = server.SocketFolder();
            settings.Port = server.Port();
            settings.Database = database;
            settings.User = User;
            settings.Password = Password;
            settings.TlsMode = QStringLiteral("disable");
            settings.Seat = QStringLiteral("seat-%1").arg(i + 1);
            seats.push_back(
                std::make_unique<TTeamStore>(settings, nullptr, journals.filePath(settings.Seat)));
            QObject::connect(
                seats.back().get(), &TTeamStore::Applied, [&tracks](const TModerationDecision& Decision) {
                    TTrack& track = tracks[Decision.Subject];
                    ++track.Arrived;
                    track.Last = QDateTime::currentMSecsSinceEpoch();
                });
        }
        SpinUntil(
            [&] {
                return std::all_of(seats.begin(), seats.end(), [](const auto& S) { return S->IsOnline(); });
            },
            60000);
        app->Reset();
        int made = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            for (int i = 0; i < Seats; ++i) {
                TModerationDecision decision;
                decision.Kind = QStringLiteral("block");
                decision.Network = QStringLiteral("bench");
                decision.Subject = QStringLiteral("s%1-%2").arg(i).arg(made);
                tracks[decision.Subject].Made = QDateTime::currentMSecsSinceEpoch();
                seats[i]->Keep(decision);
            }
            ++made;
        });
        tick.start(1000 / DecisionsPerSecond);
        SpinUntil([] { return false; }, seconds * 1000);
        tick.stop();
        const auto everywhere = [&] {
            return std::all_of(
                tracks.cbegin(), tracks.cend(), [](const TTrack& T) { return T.Arrived >= Seats - 1; });
        };
        SpinUntil(everywhere, 30000);
        const double stallMs = double(app->LongestNs()) / 1e6;

        std::vector<qint64> latencies;
        int lost = 0;
        for (const TTrack& track : tracks) {
            if (track.Arrived < Seats - 1)
                ++lost;
            else
                latencies.push_back(track.Last - track.Made);
        }
        std::sort(latencies.begin(), latencies.end());
        const auto percentile = [&](double P) {
            return latencies.empty()
                ? 0.0
                : double(latencies[std::min(latencies.size() - 1, size_t(P * latencies.size()))]);
        };
        seats.clear();
        state.counters["lost"] = lost;
        state.counters["made"] = double(tracks.size());
        state.counters["seconds"] = seconds;
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["max_ms"] = latencies.empty() ? 0.0 : double(latencies.back());
        state.counters["stall_ms"] = stallMs;
    }
}

} // namespace

BENCHMARK(BM_TeamTenSeats)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    TStallWatch app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Server().Stop();
    return 0;
}
