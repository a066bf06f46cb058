#pragma once
#include "foundation/TAutoResetEvent.h"
#include "foundation/TmkThread.h"

#include <QEvent>

// The refresh timer of a feed source: every period it posts a refresh event to the source's
// main-thread object and touches nothing else. The first post comes one full period after Start.
// The source must outlive the thread: its owner calls Stop before freeing anything else.
class TFeedTimerThread : public TmkThread {
public:
    // The event number of a feed refresh request (the window message number of old).
    static constexpr int RefreshMessage = 1224;
    static QEvent::Type RefreshEventType() { return QEvent::Type(RefreshMessage); }

    TFeedTimerThread(
        QObject* SourceWindow, int TimeoutMs, const QByteArray& Name = QByteArrayLiteral("FeedTimer"));
    ~TFeedTimerThread() override;

    int Timeout() const { return FTimeOut; }
    // Terminates, wakes and joins the thread.
    void Stop();

protected:
    void Execute() override;

private:
    TAutoResetEvent FEvent;
    std::atomic<int> FTimeOut;
    QObject* FSource;
};
