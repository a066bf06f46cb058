#include "feeds/TFeedWindow.h"

#include "foundation/TFeedTimerThread.h"

#include <QEvent>

TFeedWindow::TFeedWindow(std::function<void()> OnRefresh)
    : FOnRefresh(std::move(OnRefresh))
{
}

bool TFeedWindow::event(QEvent* Event)
{
    if (Event->type() == TFeedTimerThread::RefreshEventType()) {
        if (FOnRefresh)
            FOnRefresh();
        return true;
    }
    return QObject::event(Event);
}
