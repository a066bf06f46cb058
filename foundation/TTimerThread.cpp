#include "foundation/TTimerThread.h"
#include "foundation/CurrentException.h"

TTimerThread::TTimerThread(const QByteArray& Name)
    : TmkThread(Name)
{
}

TTimerThread::~TTimerThread()
{
    Shutdown();
}

void TTimerThread::ResetTimer(int DurationMs, bool RunNow)
{
    FDuration = DurationMs > 0 ? DurationMs : 0;
    if (RunNow)
        FRunNow = true;
    FEvent.Set();
}

void TTimerThread::Cancel()
{
    FDuration = 0;
    FEvent.Set();
}

void TTimerThread::Shutdown()
{
    if (Terminated() && !isRunning())
        return;
    Terminate();
    Cancel();
    WaitFor();
}

void TTimerThread::RunCallback()
{
    if (!FOnTimer)
        return;
    try {
        FOnTimer();
    } catch (...) {
        // A failing tick must not stop the timer.
        LogCurrentException(QStringLiteral("a timer tick"));
    }
}

void TTimerThread::Execute()
{
    while (!Terminated()) {
        if (FRunNow) {
            RunCallback();
            FRunNow = false;
        }
        const int duration = FDuration;
        if (duration <= 0) {
            FEvent.WaitFor(-1);
        } else if (!FEvent.WaitFor(duration) && !Terminated()) {
            RunCallback();
        }
    }
}
