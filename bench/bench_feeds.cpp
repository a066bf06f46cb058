// A feed refresh as the main thread sees it: the longest main-thread stall while a 5 MB answer is
// fetched, read and merged, and the memory a never-ending answer takes before it is stopped.
//
// A stall is the main thread's own CPU time in one event it handles: on a loaded machine the gap
// between two turns of a timer mostly measures the scheduler, which is shown beside it.
#include "bench/MainThreadStall.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "feeds/FeedHttp.h"
#include "feeds/TFeedSource.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

gvtest::TestHttpServer* GServer = nullptr;

// A Mass Relevance answer of about Bytes bytes, every post with a new ID.
QByteArray MassRelevanceAnswer(qsizetype Bytes)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><statuses>";
    for (int i = 0; body.size() < Bytes; ++i)
        body += "<status><id>" + QByteArray::number(i) + "</id><text>Post " + QByteArray::number(i)
            + " about tonight's show, with a link http://t.example/x and some more words</text>"
              "<user><name>User Number "
            + QByteArray::number(i) + "</name><screen_name>user" + QByteArray::number(i)
            + "</screen_name><location>City</location>"
              "<profile_image_url>http://pics.example/a_normal.jpg</profile_image_url></user></status>";
    return body + "</statuses>";
}

std::unique_ptr<TLiveDataSource> MassRelevanceSource(const QString& Path)
{
    TDataSourceFactories factories(gsHost()->DataSourceManager());
    std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID("MASS"))->CreateDataSource());
    dynamic_cast<TFeedSource*>(source->Source.get())->Config().SetURL(GServer->Url(Path).toString());
    return source;
}

struct TStalls {
    double CpuMs = 0;
    double TimerGapMs = 0;
};

// Runs the event loop until the source's refresh has ended; the longest main-thread event and
// the longest gap between two turns of a 1 ms main-thread timer meanwhile.
TStalls LongestStalls(TLiveDataSource& Source)
{
    auto* watch = static_cast<TStallWatch*>(QCoreApplication::instance());
    auto* plugin = dynamic_cast<TFeedSource*>(Source.Source.get());
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    clock.start();
    frame.start(1);
    watch->Reset();
    Source.RefreshData();
    QDeadlineTimer deadline(60000);
    while (plugin->Busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The last turn counts too: the merge may be the longest stall.
    QCoreApplication::processEvents();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return { double(watch->LongestNs()) / 1e6, double(longest) / 1e6 };
}

void BM_FeedRefreshStall5MB(benchmark::State& state)
{
    auto source = MassRelevanceSource(QStringLiteral("/5mb"));
    TStalls worst;
    for (auto _ : state) {
        source->ClearAllItems();
        const TStalls stalls = LongestStalls(*source);
        worst.CpuMs = std::max(worst.CpuMs, stalls.CpuMs);
        worst.TimerGapMs = std::max(worst.TimerGapMs, stalls.TimerGapMs);
    }
    state.counters["stall_ms"] = worst.CpuMs;
    state.counters["timer_gap_ms"] = worst.TimerGapMs;
}
BENCHMARK(BM_FeedRefreshStall5MB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

qint64 StatusKiB(const char* Field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(qstrlen(Field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Resident growth over the start of the refresh, up to the peak (VmHWM, reset before each run).
void BM_FeedEndlessAnswerPeakMemory(benchmark::State& state)
{
    auto source = MassRelevanceSource(QStringLiteral("/endless"));
    double peakMB = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const qint64 before = StatusKiB("VmRSS:");
        LongestStalls(*source);
        peakMB = std::max(peakMB, double(StatusKiB("VmHWM:") - before) / 1024.0);
    }
    state.counters["peak_MB"] = peakMB;
    state.counters["limit_MB"] = double(MaxFeedBodyBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FeedEndlessAnswerPeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    TStallWatch app(argc, argv);
    // Data sources and rundowns need the process host, as in the program.
    gvtest::TempAppFolder hostFolder;
    gvtest::TTestHost host;
    gvtest::TestHttpServer server;
    server.Serve(QStringLiteral("/5mb"), MassRelevanceAnswer(5 * 1024 * 1024), "application/xml");
    gvtest::TestHttpServer::TRoute endless;
    endless.Body = MassRelevanceAnswer(64 * 1024);
    endless.Endless = true;
    server.Serve(QStringLiteral("/endless"), endless);
    GServer = &server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
