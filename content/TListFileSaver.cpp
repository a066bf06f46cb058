#include "content/TListFileSaver.h"

#include "content/TSaveStatus.h"

#include <QDir>

TListFileSaver::TListFileSaver(
    QString (*FileName)(), TTakeSnapshot Take, TSaveStatus* Status, const QByteArray& ThreadName)
    : FFileName(FileName)
    , FTakeSnapshot(std::move(Take))
    , FOwnStatus(Status ? nullptr : std::make_unique<TSaveStatus>())
    , FStatus(Status ? Status : FOwnStatus.get())
    , FThread(ThreadName)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(DefaultCoalesceMs);
    connect(&FTimer, &QTimer::timeout, this, &TListFileSaver::StartWrite);
    FRetryTimer.setSingleShot(true);
    FRetryTimer.setInterval(DefaultRetryMs);
    connect(&FRetryTimer, &QTimer::timeout, this, &TListFileSaver::StartWrite);
    FThread.SetOnExecute([this](TSignalThread*) { WriteQueued(); });
}

TListFileSaver::~TListFileSaver()
{
    FThread.Shutdown();
}

void TListFileSaver::MarkChanged()
{
    FChanged = true;
    // The first change of a burst sets the time: a steady stream of changes still gets written.
    // While the disk refuses, the retry takes the newest state.
    if (!FWriting && !FTimer.isActive() && !FRetryTimer.isActive())
        FTimer.start();
}

void TListFileSaver::StartWrite()
{
    if (FWriting || !FChanged)
        return;
    FChanged = false;
    const QString fileName = FFileName();
    std::unique_ptr<TListSnapshot> snapshot = TakeSnapshot(fileName);
    if (!snapshot)
        return;
    {
        std::lock_guard guard(FLock);
        FQueued = std::move(snapshot);
        FQueuedFileName = fileName;
        FBusy = true;
    }
    FWriting = true;
    FThread.SignalStart();
}

std::unique_ptr<TListSnapshot> TListFileSaver::TakeSnapshot(const QString& FileName)
{
    try {
        return FTakeSnapshot();
    } catch (const std::exception& error) {
        Report({ FileName, false,
            QStringLiteral("The list could not be copied: %1").arg(QString::fromLocal8Bit(error.what())) });
        return nullptr;
    }
}

TListFileSaver::TOutcome TListFileSaver::Write(TListSnapshot& Snapshot, const QString& FileName)
{
    TOutcome outcome { FileName, false, QString() };
    try {
        outcome.Saved = Snapshot.WriteTo(FileName, outcome.Error);
    } catch (const std::exception& error) {
        outcome.Error = QString::fromLocal8Bit(error.what());
    }
    if (!outcome.Saved && outcome.Error.isEmpty())
        outcome.Error = QStringLiteral("Unknown error");
    return outcome;
}

void TListFileSaver::WriteQueued()
{
    std::unique_ptr<TListSnapshot> snapshot;
    QString fileName;
    {
        std::lock_guard guard(FLock);
        snapshot = std::move(FQueued);
        fileName = FQueuedFileName;
    }
    if (!snapshot)
        return;
    TOutcome outcome = Write(*snapshot, fileName);
    // Freed here, not on the main thread: ten thousand items take a moment to let go.
    snapshot.reset();
    {
        std::lock_guard guard(FLock);
        FUnreported = std::move(outcome);
        FBusy = false;
    }
    FIdle.notify_all();
    QMetaObject::invokeMethod(this, &TListFileSaver::OnWriteFinished, Qt::QueuedConnection);
}

void TListFileSaver::OnWriteFinished()
{
    ReportOutcome();
    {
        std::lock_guard guard(FLock);
        if (FBusy)
            return; // SaveNow's wait is not over
    }
    FWriting = false;
    if (FChanged && !FRetryTimer.isActive())
        FTimer.start();
}

void TListFileSaver::ReportOutcome()
{
    std::optional<TOutcome> outcome;
    {
        std::lock_guard guard(FLock);
        outcome.swap(FUnreported);
    }
    if (outcome)
        Report(*outcome);
}

void TListFileSaver::Report(const TOutcome& Outcome)
{
    if (!Outcome.Saved) {
        Failed(Outcome.Error);
        return;
    }
    FLastError.clear();
    FRetryTimer.stop();
    FStatus->Saved(QDir::toNativeSeparators(Outcome.FileName));
}

void TListFileSaver::Failed(const QString& Reason)
{
    FLastError = Reason;
    FStatus->Failed(QDir::toNativeSeparators(FFileName()), Reason);
    // What could not be written is still only in memory: it is tried again until the disk takes it.
    FChanged = true;
    FTimer.stop();
    FRetryTimer.start();
}

bool TListFileSaver::SaveNow()
{
    FTimer.stop();
    FRetryTimer.stop();
    {
        std::unique_lock guard(FLock);
        FIdle.wait(guard, [this] { return !FBusy; });
    }
    ReportOutcome();
    FWriting = false;
    FChanged = false;
    const QString fileName = FFileName();
    std::unique_ptr<TListSnapshot> snapshot = TakeSnapshot(fileName);
    if (!snapshot)
        return false;
    const TOutcome outcome = Write(*snapshot, fileName);
    Report(outcome);
    return outcome.Saved;
}
