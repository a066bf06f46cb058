// The rundown under a large list and under a feed that keeps adding: filling, painting, and the
// time until rows added from a worker thread are all on screen.
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "ui/TRundownModel.h"
#include "ui/TfrmRundown.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <thread>

namespace {

TContentItem* MakeItem(int Index)
{
    auto* item = new TContentItem;
    const QString id = QStringLiteral("item%1").arg(Index);
    item->SetID(id);
    item->AddField(QStringLiteral("screenname"), QStringLiteral("@viewer%1").arg(Index % 97), ftText);
    item->AddField(QStringLiteral("name"), QStringLiteral("Viewer Number %1").arg(Index % 97), ftText);
    item->AddField(QStringLiteral("text"),
        QStringLiteral("Post %1: what a finish tonight, the whole stadium is on its feet and nobody "
                       "wants to go home yet #final")
            .arg(Index),
        ftText);
    item->AddField(QStringLiteral("location"), QStringLiteral("Springfield"), ftText);
    item->AddField(QStringLiteral("source"), QStringLiteral("Twitter"), ftText);
    item->SetPlayCount(Index % 4);
    item->SetFloated(Index % 11 == 0);
    return item;
}

void Fill(TPlaylist& Playlist, int Count)
{
    for (int i = 0; i < Count; ++i)
        Playlist.Add(MakeItem(i));
}

// SetDataSource on 10,000 items plus the view's layout, until the first frame could be drawn.
void BM_FillRundown(benchmark::State& State)
{
    TPlaylist playlist(nullptr);
    Fill(playlist, int(State.range(0)));
    TfrmRundown rundown;
    rundown.resize(1600, 900);
    rundown.show();
    QCoreApplication::processEvents();
    for (auto _ : State) {
        rundown.SetDataSource(&playlist);
        rundown.List()->doItemsLayout();
        QCoreApplication::processEvents();
        State.PauseTiming();
        rundown.SetDataSource(nullptr);
        QCoreApplication::processEvents();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_FillRundown)->Arg(10000)->Unit(benchmark::kMillisecond);

// One full repaint of the visible rows of a 10,000-item rundown.
void BM_PaintViewport(benchmark::State& State)
{
    TPlaylist playlist(nullptr);
    Fill(playlist, 10000);
    TfrmRundown rundown;
    rundown.resize(1600, 900);
    rundown.show();
    rundown.SetDataSource(&playlist);
    rundown.List()->scrollTo(rundown.Model()->index(5000, 0));
    QCoreApplication::processEvents();
    QWidget* viewport = rundown.List()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        QPainter painter(&image);
        viewport->render(&painter);
    }
    State.counters["rows"] = double(viewport->height() / rundown.List()->sizeHintForRow(0));
    rundown.SetDataSource(nullptr);
}
BENCHMARK(BM_PaintViewport)->Unit(benchmark::kMillisecond);

// A worker adds items one by one (each waits for the main thread, as feeds do); the time runs
// until every row is in the view and painted.
void BM_WorkerAddsOneByOne(benchmark::State& State)
{
    const int count = int(State.range(0));
    TfrmRundown rundown;
    rundown.resize(1600, 900);
    rundown.show();
    for (auto _ : State) {
        State.PauseTiming();
        TPlaylist playlist(nullptr);
        rundown.SetDataSource(&playlist);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        // The program's own event loop, as in a show: it ends when the last row is announced.
        QEventLoop loop;
        const auto connection
            = QObject::connect(rundown.Model(), &QAbstractItemModel::rowsInserted, &loop, [&] {
                  if (rundown.Model()->rowCount() == count)
                      loop.quit();
              });
        std::thread worker([&] {
            for (int i = 0; i < count; ++i)
                playlist.Add(MakeItem(i));
        });
        loop.exec();
        QObject::disconnect(connection);
        worker.join();
        rundown.List()->viewport()->repaint();
        State.PauseTiming();
        rundown.SetDataSource(nullptr);
        State.ResumeTiming();
    }
}
BENCHMARK(BM_WorkerAddsOneByOne)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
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
