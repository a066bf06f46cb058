// The control API over loopback: an action's time from request to the engine's scene online,
// event fan-out to 50 WebSocket clients, and the main thread's share while clients read 1,000
// requests a second. The server runs on the main thread as in the program; the clients run on
// threads of their own.
#include "api/TAccessToken.h"
#include "api/TControlEvents.h"
#include "api/TControlServer.h"
#include "bench/EveningShow.h"
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

qint64 ThreadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Percentile(std::vector<double> Values, double Fraction)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(Fraction * double(Values.size())))];
}

// The program over the demo project with a playlist of 300 posts in the lower third and the
// control server on a free port of 127.0.0.1.
struct TControlBench {
    gvtest::TempAppFolder Home;
    std::unique_ptr<gvtest::TTestHost> Host;
    std::unique_ptr<TControlServer> Server;
    TPlaylist* Show = nullptr;
    QByteArray Token = TAccessToken::Generate().toLatin1();

    TControlBench()
    {
        Home.UseDemoEngine();
        Host = std::make_unique<gvtest::TTestHost>();
        Show = AddEveningShow(Host->PlaylistManager(), 300);
        TControlApiSettings settings;
        settings.Enabled = true;
        settings.Port = 0;
        TAccessToken::Store(QString::fromLatin1(Token), settings);
        Server = std::make_unique<TControlServer>(*Host);
        QString error;
        Server->Start(settings, error);
    }

    QString ShowPath(const QString& Rest) const
    {
        return QStringLiteral("/api/v1/sources/") + Show->GUID().toString(QUuid::WithoutBraces) + Rest;
    }

    // Runs the main event loop, sleeping while there is nothing to do, until Done.
    static void Serve(const std::atomic<bool>& Done)
    {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (Done)
                loop.quit();
        });
        check.start(10);
        loop.exec();
    }
};

// A blocking keep-alive HTTP client on a plain socket.
class TBlockingClient {
public:
    explicit TBlockingClient(quint16 Port)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(Port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~TBlockingClient() { ::close(FSocket); }

    // Sends the request and reads the whole answer; its status.
    int Call(const QByteArray& Request)
    {
        ::send(FSocket, Request.constData(), size_t(Request.size()), 0);
        QByteArray answer;
        char buffer[65536];
        for (;;) {
            const qsizetype headEnd = answer.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const qsizetype at = answer.indexOf("Content-Length: ");
                const qsizetype length = answer.mid(at + 16, answer.indexOf('\r', at) - at - 16).toLongLong();
                if (answer.size() >= headEnd + 4 + length)
                    return answer.mid(9, 3).toInt();
            }
            const ssize_t read = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (read <= 0)
                return 0;
            answer.append(buffer, qsizetype(read));
        }
    }

private:
    int FSocket = -1;
};

QByteArray Request(const char* Method, const QString& Path, const QByteArray& Token)
{
    return QByteArray(Method) + ' ' + Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
        + Token + "\r\nContent-Length: 0\r\n\r\n";
}

// Count requests from a client thread over keep-alive, each timed from send to the whole answer.
std::vector<double> TimeRequests(TControlBench& Bench, const QByteArray& Request, int Count)
{
    std::vector<double> latenciesUs;
    std::atomic<bool> done = false;
    std::thread client([&] {
        TBlockingClient http(Bench.Server->Port());
        for (int i = 0; i < Count; ++i) {
            const auto start = TClock::now();
            if (http.Call(Request) != 200)
                break;
            latenciesUs.push_back(std::chrono::duration<double, std::micro>(TClock::now() - start).count());
        }
        done = true;
    });
    TControlBench::Serve(done);
    client.join();
    return latenciesUs;
}

void Report(benchmark::State& State, const std::vector<double>& LatenciesUs)
{
    State.counters["median_us"] = Percentile(LatenciesUs, 0.5);
    State.counters["p99_us"] = Percentile(LatenciesUs, 0.99);
    State.counters["count"] = double(LatenciesUs.size());
}

// POST /play of the cued item: each answer comes once the engine's scene shows the item (a change
// while on air).
void BM_ActionToSceneOnline(benchmark::State& state)
{
    TControlBench bench;
    bench.Show->PlayAndCueNext(bench.Show->NextItem(), TTake());
    std::vector<double> latenciesUs;
    for (auto _ : state)
        latenciesUs = TimeRequests(bench, Request("POST", bench.ShowPath("/play"), bench.Token), 500);
    if (!bench.Host->PlaybackManager()->SceneList()->Scenes(0)->Scene()->IsOnline())
        state.SkipWithError("the scene is not online");
    Report(state, latenciesUs);
}
BENCHMARK(BM_ActionToSceneOnline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same take without the API: the operator's Play on the main thread, the engine's own share.
void BM_DirectPlay(benchmark::State& state)
{
    TControlBench bench;
    bench.Show->PlayAndCueNext(bench.Show->NextItem(), TTake());
    std::vector<double> latenciesUs;
    for (auto _ : state)
        for (int i = 0; i < 500; ++i) {
            // With the events the take leaves for the main loop, as the API's answer waits for them.
            const auto start = TClock::now();
            bench.Show->PlayAndCueNext(bench.Show->NextItem(), TTake { TTakeKind::ControlAPI });
            QCoreApplication::processEvents();
            latenciesUs.push_back(std::chrono::duration<double, std::micro>(TClock::now() - start).count());
        }
    Report(state, latenciesUs);
}
BENCHMARK(BM_DirectPlay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// POST /advance: an action that leaves the engine alone, so the API's own time.
void BM_ActionAdvance(benchmark::State& state)
{
    TControlBench bench;
    std::vector<double> latenciesUs;
    for (auto _ : state)
        latenciesUs = TimeRequests(bench, Request("POST", bench.ShowPath("/advance"), bench.Token), 500);
    Report(state, latenciesUs);
}
BENCHMARK(BM_ActionAdvance)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Event sockets on a thread of their own; each event carries the time it was raised, each
// client notes when it arrived.
void BM_EventFanOutOneClientsCap(benchmark::State& state)
{
    // As many event sockets as the server lets one client (here, this computer) hold.
    constexpr int Clients = TControlServer::MaxConnectionsPerClient, Events = 200;
    TControlBench bench;
    QThread clientThread;
    clientThread.start();
    std::mutex lock;
    std::vector<double> latenciesUs;
    std::atomic<int> connected = 0, received = 0;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (int i = 0; i < Clients; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        socket->moveToThread(&clientThread);
        QWebSocket* raw = socket.get();
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [&](const QString& Text) {
            const QJsonObject event = QJsonDocument::fromJson(Text.toUtf8()).object();
            if (event.value("type").toString() == u"hello") {
                ++connected;
                return;
            }
            const double sentNs = event.value("raisedNs").toDouble();
            const double nowNs = double(TClock::now().time_since_epoch().count());
            std::lock_guard guard(lock);
            latenciesUs.push_back((nowNs - sentNs) / 1000.0);
            ++received;
        });
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(bench.Server->Port())));
        request.setRawHeader("Authorization", "Bearer " + bench.Token);
        QMetaObject::invokeMethod(raw, [raw, request] { raw->open(request); });
        sockets.push_back(std::move(socket));
    }
    while (connected < Clients)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto _ : state) {
        for (int i = 0; i < Events; ++i) {
            const QJsonObject event { { "type", "bench" },
                { "raisedNs", double(TClock::now().time_since_epoch().count()) } };
            emit bench.Server->Events().Raised(event);
            // The writes leave when the main loop runs, as after any event of the program; it
            // sleeps between events as it does on air.
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        std::atomic<bool> all = false;
        std::thread watch([&] {
            while (received < Clients * Events)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            all = true;
        });
        TControlBench::Serve(all);
        watch.join();
    }
    for (auto& socket : sockets)
        QMetaObject::invokeMethod(
            socket.get(), [&socket] { socket.reset(); }, Qt::BlockingQueuedConnection);
    clientThread.quit();
    clientThread.wait();
    state.counters["median_us"] = Percentile(latenciesUs, 0.5);
    state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
}
BENCHMARK(BM_EventFanOutOneClientsCap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 1,000 GET requests a second for 3 s from four keep-alive clients: the main thread's CPU time
// over the wall time.
void BM_Reads1000PerSecond(benchmark::State& state)
{
    TControlBench bench;
    const QByteArray sources = Request("GET", QStringLiteral("/api/v1/sources"), bench.Token);
    const QByteArray items = Request("GET", bench.ShowPath("/items?limit=20"), bench.Token);
    double busyPct = 0;
    std::atomic<int> answered = 0;
    for (auto _ : state) {
        std::atomic<int> running = 4;
        std::atomic<bool> done = false;
        std::vector<std::thread> clients;
        const qint64 cpuStart = ThreadCpuNs();
        const auto wallStart = TClock::now();
        for (int c = 0; c < 4; ++c)
            clients.emplace_back([&, c] {
                TBlockingClient http(bench.Server->Port());
                // 250 a second each, on a fixed schedule.
                for (int i = 0; i < 750; ++i) {
                    std::this_thread::sleep_until(wallStart + std::chrono::microseconds(4000 * i + 1000 * c));
                    answered += http.Call(i % 2 ? items : sources) == 200;
                }
                if (--running == 0)
                    done = true;
            });
        TControlBench::Serve(done);
        const double wallNs = std::chrono::duration<double, std::nano>(TClock::now() - wallStart).count();
        busyPct = 100.0 * double(ThreadCpuNs() - cpuStart) / wallNs;
        for (std::thread& client : clients)
            client.join();
    }
    state.counters["main_busy_pct"] = busyPct;
    state.counters["answered"] = double(answered.load());
}
BENCHMARK(BM_Reads1000PerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
