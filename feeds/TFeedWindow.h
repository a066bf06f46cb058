#pragma once
#include <QObject>

#include <functional>

// The main-thread object a feed's timer thread posts its refresh events to (the hidden window of
// old): every TFeedTimerThread::RefreshEventType() event runs OnRefresh; other events are ignored.
// Events still queued when it is destroyed are dropped. Create and destroy it on the main thread.
class TFeedWindow : public QObject {
public:
    explicit TFeedWindow(std::function<void()> OnRefresh);

protected:
    bool event(QEvent* Event) override;

private:
    std::function<void()> FOnRefresh;
};
