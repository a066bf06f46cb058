// The control server under hostile clients over loopback: the program's memory growth while one
// client pipelines 20,000 requests and reads nothing, and while one sends a 300 MB WebSocket
// message before it authenticates; the API's p99 latency for another client and the longest
// main-thread stall while 256 clients trickle their heads a byte a second. The server runs on the
// main thread as in the program; the clients run on threads of their own.
#include "api/TAccessToken.h"
#include "api/TControlServer.h"
#include "bench/MainThreadStall.h"
#include "tests/control/RawHttpClient.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using controltest::TRawClient;

namespace {

using TClock = std::chrono::steady_clock;

qint64 ResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// The program over the demo project with the control server on a free port of 127.0.0.1.
struct THostileBench {
    gvtest::TempAppFolder Home;
    std::unique_ptr<gvtest::TTestHost> Host;
    std::unique_ptr<TControlServer> Server;
    QByteArray Token = TAccessToken::Generate().toLatin1();

    THostileBench()
    {
        Home.UseDemoEngine();
        Host = std::make_unique<gvtest::TTestHost>();
        TControlApiSettings settings;
        settings.Enabled = true;
        settings.Port = 0;
        TAccessToken::Store(QString::fromLatin1(Token), settings);
        Server = std::make_unique<TControlServer>(*Host);
        QString error;
        Server->Start(settings, error);
    }

    // Runs the main event loop until Done; the highest resident memory seen meanwhile.
    static qint64 Serve(const std::atomic<bool>& Done)
    {
        qint64 peak = ResidentBytes();
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            peak = std::max(peak, ResidentBytes());
            if (Done)
                loop.quit();
        });
        check.start(10);
        loop.exec();
        return peak;
    }
};

double Percentile(std::vector<double> Values, double Fraction)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(Fraction * double(Values.size())))];
}

// 20,000 pipelined GETs of Path on one connection that reads nothing, until the server stops
// reading it; the peak growth of the program's memory meanwhile.
void BM_UnreadAnswers(benchmark::State& state, const char* Path)
{
    THostileBench bench;
    const QByteArray one = QByteArray("GET ") + Path
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + bench.Token + "\r\n\r\n";
    const QByteArray all = one.repeated(20000);
    double growthMb = 0;
    for (auto _ : state) {
        const qint64 before = ResidentBytes();
        TRawClient client(bench.Server->Port());
        std::atomic<bool> written = false, done = false;
        std::thread writer([&] {
            client.WriteAll(all);
            written = true;
        });
        // Until the writer is through and the server holds the connection, or 20 s.
        QTimer watch;
        const auto start = TClock::now();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            done = (written && bench.Server->StalledConnectionCount() > 0)
                || TClock::now() - start > std::chrono::seconds(20);
        });
        watch.start(5);
        const qint64 peak = THostileBench::Serve(done);
        growthMb = double(peak - before) / (1024.0 * 1024.0);
        if (bench.Server->StalledConnectionCount() == 0)
            state.SkipWithError("the server never stopped reading");
        bench.Server->Stop();
        writer.join();
    }
    state.counters["growth_MB"] = growthMb;
}
BENCHMARK_CAPTURE(BM_UnreadAnswers, openapi, "/api/v1/openapi.json")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UnreadAnswers, page_script, "/moderation.js")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// One event socket that announces a 300 MB text frame before it authenticates and sends it
// until the server closes it; the peak growth of the program's memory and the bytes it took.
void BM_HugeWebSocketMessage(benchmark::State& state)
{
    THostileBench bench;
    constexpr qint64 MessageBytes = 300LL * 1024 * 1024;
    double growthMb = 0, sentMb = 0;
    for (auto _ : state) {
        const qint64 before = ResidentBytes();
        TRawClient client(bench.Server->Port());
        std::atomic<bool> done = false;
        std::atomic<qint64> sent = 0;
        std::thread writer([&] {
            QByteArray frame = "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n";
            // FIN and text, masked with a zero key, the length in 64 bits.
            frame += char(0x81);
            frame += char(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += char((MessageBytes >> shift) & 0xff);
            frame += QByteArray(4, '\0');
            if (client.WriteAll(frame)) {
                const QByteArray chunk(64 * 1024, 'x');
                while (sent < MessageBytes && client.WriteAll(chunk))
                    sent += chunk.size();
            }
            done = true;
        });
        const qint64 peak = THostileBench::Serve(done);
        writer.join();
        growthMb = double(peak - before) / (1024.0 * 1024.0);
        sentMb = double(sent) / (1024.0 * 1024.0);
    }
    state.counters["growth_MB"] = growthMb;
    state.counters["taken_MB"] = sentMb;
}
BENCHMARK(BM_HugeWebSocketMessage)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 256 connections from 8 addresses that send a request head a byte a second, while a client on
// another address reads the sources every 10 ms; its p99 latency, how many of its requests went
// unanswered, and the longest main-thread stall.
void BM_SlowClients(benchmark::State& state)
{
    THostileBench bench;
    auto* watch = static_cast<TStallWatch*>(QCoreApplication::instance());
    const QByteArray request = "GET /api/v1/sources HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
        + bench.Token + "\r\n\r\n";
    std::vector<double> latenciesUs;
    int unanswered = 0;
    for (auto _ : state) {
        std::atomic<bool> done = false;
        watch->Reset();
        std::thread slow([&] {
            std::vector<std::unique_ptr<TRawClient>> clients;
            for (int i = 0; i < 256; ++i) {
                clients.push_back(
                    std::make_unique<TRawClient>(bench.Server->Port(), 0x7f000010 + quint32(i / 32)));
                clients.back()->WriteAll("GET /api/v1/sources HTTP/1.1\r\n");
            }
            // Past the head deadline, a byte a second each.
            const auto start = TClock::now();
            for (int second = 1; second <= TControlServer::HeadTimeoutMs / 1000 + 2; ++second) {
                std::this_thread::sleep_until(start + std::chrono::seconds(second));
                for (auto& client : clients)
                    client->WriteAll("X");
            }
            done = true;
        });
        std::thread reader([&] {
            TRawClient client(bench.Server->Port(), 0x7f000002);
            while (!done) {
                const auto start = TClock::now();
                if (!client.WriteAll(request) || client.ReadAnswers(1, 200) != 1) {
                    ++unanswered;
                    break;
                }
                latenciesUs.push_back(
                    std::chrono::duration<double, std::micro>(TClock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        THostileBench::Serve(done);
        slow.join();
        reader.join();
    }
    state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
    state.counters["answered"] = double(latenciesUs.size());
    state.counters["unanswered"] = double(unanswered);
    state.counters["longest_stall_ms"] = double(watch->LongestNs()) / 1e6;
}
BENCHMARK(BM_SlowClients)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TStallWatch app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
