#pragma once
#include "content/TListSnapshot.h"
#include "foundation/TSignalThread.h"

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TSaveStatus;

// Keeps one list file current without making the operator wait: changes are gathered for a short
// moment, then the list is copied on the main thread and the copy is written atomically by a
// worker thread of the saver's own. One write is in flight at a time; changes made meanwhile are
// copied once it is done, so the newest state always follows. The outcome of every write goes
// to the save status. A write that failed is tried again, with the state of that moment, until
// one succeeds. Main thread only, except where noted.
class TListFileSaver : public QObject {
    Q_OBJECT
public:
    using TTakeSnapshot = std::function<std::unique_ptr<TListSnapshot>()>;
    static constexpr int DefaultCoalesceMs = 300;
    static constexpr int DefaultRetryMs = 2000;

    // FileName gives the path at each write, Take copies the list; Status may be nullptr (the
    // saver then keeps its own, which still logs). ThreadName names the worker (15 characters show).
    TListFileSaver(
        QString (*FileName)(), TTakeSnapshot Take, TSaveStatus* Status, const QByteArray& ThreadName);
    // Waits for a write in flight; a change not yet copied is not written (the exit saves with
    // SaveNow).
    ~TListFileSaver() override;

    // Something the file stores changed: it is copied within the coalescing time (or as soon as
    // the write in flight ends) and written in the background.
    void MarkChanged();
    // Waits for a write in flight, then copies and writes the current state on this thread; false
    // when the file could not be written (the old one stays).
    bool SaveNow();
    // A change is waiting to be copied, or a copy is being written.
    bool Pending() const { return FChanged || FWriting; }
    // Why the last write failed; empty when it succeeded (or none was made yet).
    QString LastError() const { return FLastError; }
    // The file could not be written another way (an append): reported like a failed write, and the
    // whole state is written in the background until it succeeds.
    void Failed(const QString& Reason);

    QString FileName() const { return FFileName(); }
    int CoalesceMs() const { return FTimer.interval(); }
    void SetCoalesceMs(int Value) { FTimer.setInterval(Value); }
    void SetRetryMs(int Value) { FRetryTimer.setInterval(Value); }
    TSaveStatus* Status() const { return FStatus; }

private:
    struct TOutcome {
        QString FileName;
        bool Saved = false;
        QString Error;
    };

    void StartWrite();
    // The copy of the list; nullptr (and the failure reported) when taking it threw.
    std::unique_ptr<TListSnapshot> TakeSnapshot(const QString& FileName);
    // Worker thread: writes the queued copy.
    void WriteQueued();
    void OnWriteFinished();
    // Hands the outcome of a background write to the status, once.
    void ReportOutcome();
    void Report(const TOutcome& Outcome);
    static TOutcome Write(TListSnapshot& Snapshot, const QString& FileName);

    QString (*FFileName)();
    TTakeSnapshot FTakeSnapshot;
    std::unique_ptr<TSaveStatus> FOwnStatus;
    TSaveStatus* FStatus;
    QTimer FTimer;
    // Runs while the last write failed: the next try waits for it.
    QTimer FRetryTimer;
    QString FLastError;
    bool FChanged = false;
    bool FWriting = false;

    // Shared with the worker.
    std::mutex FLock;
    std::condition_variable FIdle;
    std::unique_ptr<TListSnapshot> FQueued;
    QString FQueuedFileName;
    bool FBusy = false;
    std::optional<TOutcome> FUnreported;

    // Last: it stops (and finishes its write) before the members above go.
    TSignalThread FThread;
};
