// 500 small pictures from a local server: through the image cache (its thread, queue, events,
// file per picture) against a plain loop over one QNetworkAccessManager that writes the same
// files. The ratio of the two rates is the cache's overhead.
#include "content/gsEvents.h"
#include "feeds/TImageCache.h"
#include "tests/support/TestHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int Pictures = 500;

// Made by main, after the application object.
gvtest::TestHttpServer* GServer = nullptr;

gvtest::TestHttpServer& Server()
{
    return *GServer;
}

// Counts finished downloads, wherever they are announced.
class TCompletion {
public:
    void OnEvent(int State, void*)
    {
        if (State != evDownloadReady && State != evDownloadFailed)
            return;
        std::lock_guard guard(FLock);
        ++FDone;
        FSignal.notify_all();
    }
    void WaitFor(int Count)
    {
        std::unique_lock lock(FLock);
        FSignal.wait(lock, [&] { return FDone >= Count; });
    }

private:
    std::mutex FLock;
    std::condition_variable FSignal;
    int FDone = 0;
};

void BM_ImageCache(benchmark::State& State)
{
    gvtest::TestHttpServer& server = Server();
    for (auto _ : State) {
        QTemporaryDir folder;
        TCompletion completion;
        auto cache = std::make_unique<TImageCache>("ImageCache", folder.path() + QStringLiteral("/Images"));
        cache->EventLinks()->Add(TEventLink::Of<&TCompletion::OnEvent>(&completion));
        for (int i = 0; i < Pictures; ++i)
            cache->Add(QString::number(i), server.Url(QStringLiteral("/p%1.jpg").arg(i)).toString(),
                citAvatar, QStringLiteral(".jpg"));
        completion.WaitFor(Pictures);
        State.PauseTiming();
        cache.reset();
        State.ResumeTiming();
    }
    State.counters["pictures/s"]
        = benchmark::Counter(double(Pictures) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageCache)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLoop(benchmark::State& State)
{
    gvtest::TestHttpServer& server = Server();
    for (auto _ : State) {
        QTemporaryDir folder;
        QNetworkAccessManager http;
        for (int i = 0; i < Pictures; ++i) {
            std::unique_ptr<QNetworkReply> reply(
                http.get(QNetworkRequest(server.Url(QStringLiteral("/p%1.jpg").arg(i)))));
            QEventLoop loop;
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            QFile file(folder.path() + QStringLiteral("/%1.jpg").arg(i));
            if (reply->error() == QNetworkReply::NoError && file.open(QIODevice::WriteOnly))
                file.write(reply->readAll());
        }
    }
    State.counters["pictures/s"]
        = benchmark::Counter(double(Pictures) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoop)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto server = std::make_unique<gvtest::TestHttpServer>();
    for (int i = 0; i < Pictures; ++i)
        server->Serve(QStringLiteral("/p%1.jpg").arg(i), QByteArray(2048, char('a' + i % 26)), "image/jpeg");
    GServer = server.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
