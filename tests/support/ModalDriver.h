#pragma once
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace gvtest {

// Modal dialogs run their own event loop, so a test acts on them from a timer: once a visible
// modal widget of type W is on top and Ready holds, Act runs inside that loop. When none comes
// within TimeoutMs the test fails and whatever modal dialog is up is closed, so nothing hangs.
template <class W>
void WhenModal(std::function<void(W*)> Act, std::function<bool(W*)> Ready = {}, int TimeoutMs = 30000)
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(TimeoutMs);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* widget = qobject_cast<W*>(QApplication::activeModalWidget());
        if (widget && widget->isVisible() && (!Ready || Ready(widget))) {
            timer->stop();
            timer->deleteLater();
            Act(widget);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << W::staticMetaObject.className() << " appeared";
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    });
    timer->start(10);
}

} // namespace gvtest
