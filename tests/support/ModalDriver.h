#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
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

// Answers every question box (a modal QMessageBox with Yes and No) that comes up while it
// lives: Answer receives the box's text and returns true for Yes. The box's own event loop runs
// it, so the code that asks needs no hook.
class TQuestionAnswerer {
public:
    explicit TQuestionAnswerer(std::function<bool(const QString& Text)> Answer)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this, answer = std::move(Answer)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == FAnswered)
                return;
            FAnswered = box;
            if (QAbstractButton* button
                = box->button(answer(box->text()) ? QMessageBox::Yes : QMessageBox::No))
                button->click();
        });
        FTimer.start(10);
    }

private:
    QTimer FTimer;
    QPointer<QMessageBox> FAnswered;
};

} // namespace gvtest
