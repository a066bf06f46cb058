#include "foundation/TSignalThread.h"
#include "foundation/CurrentException.h"

TSignalThread::TSignalThread(const QByteArray& Name)
    : TmkThread(Name)
{
    Start();
}

TSignalThread::~TSignalThread()
{
    Shutdown();
}

void TSignalThread::SignalStart()
{
    if (!Terminated())
        FEvent.Set();
}

void TSignalThread::Shutdown()
{
    if (Terminated() && !isRunning())
        return;
    Terminate();
    FEvent.Set();
    WaitFor();
}

void TSignalThread::SetOnExecute(TNotifyEvent Handler)
{
    std::lock_guard guard(FHandlerLock);
    FOnExecute = std::move(Handler);
}

void TSignalThread::Execute()
{
    BeforeExecute();
    while (!Terminated()) {
        FEvent.WaitFor(-1);
        if (Terminated())
            break;
        TNotifyEvent handler;
        {
            std::lock_guard guard(FHandlerLock);
            handler = FOnExecute;
        }
        if (!handler)
            continue;
        FExecuting = true;
        try {
            handler(this);
        } catch (...) {
            // A worker's error must not end its loop.
            LogCurrentException(QStringLiteral("a signalled worker"));
        }
        FExecuting = false;
    }
    AfterExecute();
}
