// A feed refresh merged into a live source, "Playlists.xml" load and save against the XML
// document alone on the same file, and the main thread's part of a background save.
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/TPlaylistsSnapshot.h"
#include "foundation/TXMLUnicode.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

TContentItem* Post(int Id)
{
    auto* item = new TContentItem;
    item->SetID(QString::number(1000000 + Id));
    item->AddField("screenname", QStringLiteral("@user%1").arg(Id), ftText);
    item->AddField("name", QStringLiteral("User Number %1").arg(Id), ftText);
    item->AddField("text",
        QStringLiteral("Post %1 about tonight's show — café & <friends> are \"here\"").arg(Id), ftText);
    item->AddField("location", QStringLiteral("City %1").arg(Id % 50), ftText);
    item->AddField("avatar", QStringLiteral("https://pics.example/%1.jpg").arg(Id), ftImage);
    item->AddField("source", QStringLiteral("Mass Relevance"), ftText);
    return item;
}

struct TCounter {
    int Events = 0;
    void OnEvent(int, void*) { ++Events; }
};

// 100 posts per refresh, half of them already held, into a source of 300 with a listener.
void BM_FeedRefreshMerge(benchmark::State& state)
{
    TDataSourceFactories factories(gsHost()->DataSourceManager());
    std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID("MASS"))->CreateDataSource());
    source->Config().MaxItems = 300;
    TCounter counter;
    source->EventLinks()->Add(TEventLink::Of<&TCounter::OnEvent>(&counter));
    int next = 0;
    for (; next < 300; ++next)
        source->Add(Post(next));
    for (auto _ : state) {
        source->Lock();
        source->BeginUpdate();
        for (int i = 0; i < 50; ++i)
            source->Add(Post(next - 50 + i)); // held: merged
        for (int i = 0; i < 50; ++i)
            source->Add(Post(next + i)); // new: trims the oldest
        source->EndUpdate();
        source->Unlock();
        next += 50;
    }
    source->EventLinks()->Remove(TEventLink::Of<&TCounter::OnEvent>(&counter));
    benchmark::DoNotOptimize(counter.Events);
}
BENCHMARK(BM_FeedRefreshMerge)->Unit(benchmark::kMicrosecond);

struct TPlaylistsFile {
    gvtest::TempAppFolder Home;
    QByteArray Bytes;
    TPlaylistsFile()
    {
        TPlaylistManager manager(nullptr);
        for (int p = 0; p < 50; ++p) {
            auto* playlist = new TPlaylist(&manager);
            playlist->SetName(QStringLiteral("Playlist %1").arg(p));
            manager.Add(playlist);
            for (int i = 0; i < 1000; ++i)
                playlist->Add(Post(p * 1000 + i));
        }
        manager.SavePlaylists();
        QFile file(TPlaylistManager::FileName());
        file.open(QIODevice::ReadOnly);
        Bytes = file.readAll();
    }
};

TPlaylistsFile& File()
{
    static TPlaylistsFile file;
    return file;
}

void BM_PlaylistsLoad(benchmark::State& state)
{
    File();
    for (auto _ : state) {
        TPlaylistManager manager(nullptr);
        manager.LoadPlaylists();
        benchmark::DoNotOptimize(manager.Count());
    }
    state.counters["MB"] = double(File().Bytes.size()) / 1e6;
}
BENCHMARK(BM_PlaylistsLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlaylistsXmlParseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        TXMLUnicode xml;
        xml.LoadFromBuffer(File().Bytes.constData(), File().Bytes.size());
        benchmark::DoNotOptimize(xml.ElementCount());
    }
}
BENCHMARK(BM_PlaylistsXmlParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlaylistsSave(benchmark::State& state)
{
    File();
    TPlaylistManager manager(nullptr);
    manager.LoadPlaylists();
    for (auto _ : state)
        manager.SavePlaylists();
}
BENCHMARK(BM_PlaylistsSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlaylistsXmlSerialiseOnly(benchmark::State& state)
{
    TXMLUnicode xml;
    xml.LoadFromBuffer(File().Bytes.constData(), File().Bytes.size());
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        xml.SaveToStream(out);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_PlaylistsXmlSerialiseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same already built document saved as SavePlaylists saves: into "Playlists.xml", atomically and
// flushed to the disk. Against this, BM_PlaylistsSave shows what building the document costs.
void BM_PlaylistsXmlSaveFileOnly(benchmark::State& state)
{
    TXMLUnicode xml;
    xml.LoadFromBuffer(File().Bytes.constData(), File().Bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(xml.SaveToFile(TPlaylistManager::FileName()));
}
BENCHMARK(BM_PlaylistsXmlSaveFileOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The main thread's part of a background save of a 10,000-item playlist: copying what the file
// stores. Writing and freeing the copy happen on the saver's worker and are not counted. Besides
// the real time, "cpu_ns" is the main thread's own CPU time for the copy: on a busy machine the real
// time also holds the time the thread waited for a core.
void BM_PlaylistSnapshot10000(benchmark::State& state)
{
    gvtest::TempAppFolder home;
    TPlaylistManager manager(nullptr);
    auto* playlist = new TPlaylist(&manager);
    playlist->SetName(QStringLiteral("Ten thousand"));
    manager.Add(playlist);
    for (int i = 0; i < 10000; ++i)
        playlist->Add(Post(i));
    const auto threadCpuNs = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
    };
    double cpuNs = 0;
    for (auto _ : state) {
        const double start = threadCpuNs();
        std::unique_ptr<TPlaylistsSnapshot> snapshot = manager.TakeSnapshot();
        cpuNs += threadCpuNs() - start;
        state.PauseTiming();
        snapshot.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = playlist->Count();
    state.counters["cpu_ns"] = cpuNs / double(state.iterations());
}
BENCHMARK(BM_PlaylistSnapshot10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Data sources and rundowns need the process host, as in the program.
    gvtest::TempAppFolder hostFolder;
    gvtest::TTestHost host;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
