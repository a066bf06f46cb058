// A hostile chat server floods one Twitch source with 100 MB of PRIVMSG as fast as TLS over
// loopback carries it, while a control client asks the API for the sources every 10 ms. Reports
// the longest main-thread stall (CPU time of one event), the API's p99 and median latency during
// the flood, and the memory after the flood against the memory before it.
#include "api/TAccessToken.h"
#include "api/TControlServer.h"
#include "bench/MainThreadStall.h"
#include "bench/ResidentMemory.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "networks/NetworkFeeds.h"
#include "networks/Twitch/TTwitchSource.h"
#include "tests/networks/TestIrcServer.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qint64 FloodBytes = 100ll * 1024 * 1024;

double Percentile(std::vector<double> Values, double Fraction)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(Fraction * double(Values.size())))];
}

// The flooding chat server on a thread of its own, so its TLS work costs the main thread nothing.
class TFloodServer {
    template <class F> void Run(F&& Work)
    {
        QMetaObject::invokeMethod(&FContext, Work, Qt::BlockingQueuedConnection);
    }
    template <class F> auto Get(F&& Work)
    {
        decltype(Work()) value {};
        Run([&] { value = Work(); });
        return value;
    }

public:
    TFloodServer()
    {
        FThread.start();
        FContext.moveToThread(&FThread);
        Run([this] { FServer = std::make_unique<nettest::TestIrcServer>(); });
    }
    ~TFloodServer()
    {
        Run([this] { FServer.reset(); });
        FThread.quit();
        FThread.wait();
    }
    QString Address()
    {
        return Get([this] { return FServer->Address(); });
    }
    int Joins()
    {
        return Get([this] { return FServer->Joins(); });
    }
    qint64 Sent()
    {
        return Get([this] { return FServer->FloodSent(); });
    }
    void Flood()
    {
        Run([this] {
            FServer->Flood(FloodBytes, [](qint64 Index) {
                const QByteArray number = QByteArray::number(Index);
                return "@badge-info=;badges=;color=#1E90FF;display-name=Viewer" + number.right(3)
                    + ";emotes=;id=f" + number
                    + ";mod=0;room-id=713936733;subscriber=0;tmi-sent-ts=1642786203573;turbo=0;user-id=7139"
                    + number.right(3) + ";user-type= :viewer" + number.right(3) + "!viewer" + number.right(3)
                    + "@viewer" + number.right(3) + ".tmi.twitch.tv PRIVMSG #event :spam " + number
                    + " spam spam spam spam spam spam spam spam spam spam spam spam spam";
            });
        });
    }

private:
    QThread FThread;
    QObject FContext;
    std::unique_ptr<nettest::TestIrcServer> FServer;
};

// Runs the main event loop, sleeping while nothing is due, until Done says so.
void ServeUntil(const std::function<bool()>& Done, int TimeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (Done() || clock.elapsed() > TimeoutMs)
            loop.quit();
    });
    check.start(10);
    loop.exec();
}

void BM_ChatFlood100MB(benchmark::State& state)
{
    for (auto _ : state) {
        gvtest::TempAppFolder home;
        home.UseDemoEngine();
        gvtest::TTestHost host;
        TControlApiSettings settings;
        settings.Enabled = true;
        settings.Port = 0;
        const QByteArray token = TAccessToken::Generate().toLatin1();
        TAccessToken::Store(QString::fromLatin1(token), settings);
        TControlServer api(host);
        QString error;
        if (!api.Start(settings, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        TDataSourceFactories factories(nullptr);
        std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID("TWCH"))->CreateDataSource());
        source->SetName(QStringLiteral("Flooded chat"));
        source->Config().MaxItems = 500;
        auto* chat = dynamic_cast<TTwitchSource*>(source->Source.get());
        TFloodServer server;
        chat->Config().SetURL(server.Address());
        chat->SetSetting(QStringLiteral("channel"), QStringLiteral("event"));
        chat->SetSetting(QStringLiteral("cacert"), QStringLiteral(GV_NETWORK_FIXTURES "/tls-ca.pem"));
        source->RefreshData();
        ServeUntil([&] { return server.Joins() > 0; }, 10000);
        if (server.Joins() == 0) {
            state.SkipWithError("the source did not join the chat");
            return;
        }
        ServeUntil([] { return false; }, 1000);
        const double before = ResidentMB();

        // The control client: one keep-alive connection, a read every 10 ms.
        std::atomic<bool> stop { false };
        std::mutex latencyLock;
        std::vector<double> latenciesUs;
        const quint16 port = api.Port();
        std::thread client([&] {
            QTcpSocket http;
            http.connectToHost(QHostAddress::LocalHost, port);
            if (!http.waitForConnected(5000))
                return;
            const QByteArray request
                = "GET /api/v1/sources HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                + "\r\n\r\n";
            while (!stop) {
                const auto start = std::chrono::steady_clock::now();
                http.write(request);
                http.waitForBytesWritten(5000);
                QByteArray answer;
                qsizetype wanted = -1;
                while (wanted < 0 || answer.size() < wanted) {
                    if (!http.waitForReadyRead(30000))
                        return;
                    answer += http.readAll();
                    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
                    const qsizetype at = answer.indexOf("Content-Length: ");
                    if (headEnd >= 0 && at >= 0)
                        wanted = headEnd + 4
                            + answer.mid(at + 16, answer.indexOf('\r', at) - at - 16).toLongLong();
                }
                {
                    std::lock_guard guard(latencyLock);
                    latenciesUs.push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                            .count());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        auto* watch = static_cast<TStallWatch*>(QCoreApplication::instance());
        watch->Reset();
        QElapsedTimer flood;
        flood.start();
        server.Flood();
        ServeUntil([&] { return server.Sent() >= FloodBytes - 1024 && chat->Waiting() == 0; }, 170000);
        const double floodSeconds = double(flood.elapsed()) / 1000.0;
        const double stallMs = double(watch->LongestNs()) / 1e6;
        stop = true;
        client.join();
        // Memory taken by the flood goes back once the source holds only its Max Items.
        ServeUntil([] { return false; }, 2000);
        const double after = ResidentMB();
        chat->Disconnect();

        std::lock_guard guard(latencyLock);
        state.counters["stall_ms"] = stallMs;
        state.counters["api_p99_ms"] = Percentile(latenciesUs, 0.99) / 1000.0;
        state.counters["api_median_ms"] = Percentile(latenciesUs, 0.5) / 1000.0;
        state.counters["api_requests"] = double(latenciesUs.size());
        state.counters["rss_growth_MB"] = after - before;
        state.counters["flood_s"] = floodSeconds;
        state.counters["sent_MB"] = double(server.Sent()) / (1024.0 * 1024.0);
        state.counters["dropped"] = double(chat->DroppedInFlood());
        state.counters["items"] = source->Count();
    }
}

} // namespace

BENCHMARK(BM_ChatFlood100MB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TStallWatch app(argc, argv);
    RegisterNetworkFeeds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
