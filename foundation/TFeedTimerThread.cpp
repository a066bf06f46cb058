/*
 * Posts a refresh event to FSource at each time-out or wake-up until the thread is terminated.
 */
#include "foundation/TFeedTimerThread.h"

#include <QCoreApplication>

TFeedTimerThread::TFeedTimerThread(QObject* SourceWindow, int TimeoutMs, const QByteArray& Name)
    : TmkThread(Name)
    , FTimeOut(TimeoutMs)
    , FSource(SourceWindow)
{
}

TFeedTimerThread::~TFeedTimerThread()
{
    Stop();
}

void TFeedTimerThread::Stop()
{
    Terminate();
    // Comes after Terminate, so the woken loop finds the flag set; without it, stopping could take
    // a whole time-out.
    FEvent.Set();
    WaitFor();
}

void TFeedTimerThread::Execute()
{
    do {
        FEvent.WaitFor(FTimeOut);
        if (!Terminated() && FSource)
            QCoreApplication::postEvent(FSource, new QEvent(RefreshEventType()));
    } while (!Terminated());
}
