#pragma once
#include "gvengine/TgvFrameRingWriter.h"

#include <QImage>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TgvPaintList;
class TgvRuntime;

// The engine's output to other processes: the program output, and each scene of the project
// alone, as frame rings named after the program's instance. A ring's picture is rendered on the
// engine's tick only while a reader reads it: the tick takes a snapshot of what is on air, and a
// worker thread paints it, compares the picture with the last one
// published, copies it into the ring only when it changed and beats for the rings while the
// output lives. Main thread only, but for the worker.
class TgvSharedFrameOutput {
public:
    // Rings for the instance whose application folder is Folder; a ring the system refuses is
    // left out (with a warning in the log).
    TgvSharedFrameOutput(
        std::shared_ptr<const TgvRuntime> Runtime, const QString& Folder, int FramesPerSecond);
    ~TgvSharedFrameOutput();

    // After every engine tick: renders what a reader waits for.
    void OnTick();
    // Blocks until the worker has published or dropped every snapshot handed to it. For tests and
    // benchmarks.
    void WaitIdle();
    // The ring names, program first; empty when no ring could be made.
    QStringList RingNames() const;
    // How many pictures the worker published since the start.
    quint64 PublishedCount() const;

    // The canonical form of an application folder both ends name rings after.
    static QString CanonicalFolder(const QString& Folder);
    // The ring name of the program output (Scene empty) or a scene of the instance at Folder.
    static QString RingName(const QString& Folder, const QString& Scene);
    // Removes the rings that killed programs of this user left behind (their writer is gone);
    // how many. The rings of running programs stay.
    static int RemoveDeadRings();

private:
    struct TRing {
        QString Scene; // empty: the program output
        TgvFrameRingWriter Writer;
        std::unique_ptr<TgvPaintList> Pending; // guarded by FMutex, as the frame
        quint64 PendingFrame = 0;
        QImage LastPublished; // the worker's alone
    };

    QImage TakeBuffer(QSize Size);
    void RunWorker();

    std::shared_ptr<const TgvRuntime> FRuntime;
    std::vector<std::unique_ptr<TRing>> FRings;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::vector<QImage> FFreeBuffers; // the worker's alone
    int FBusy = 0; // guarded by FMutex
    quint64 FPublished = 0; // guarded by FMutex
    bool FStopping = false; // guarded by FMutex
    std::thread FWorker;
};
