/*
 * Wraps Qt's event delivery in a catch-all, so an exception from a handler is either reported or,
 * with no reporter installed, rethrown unchanged.
 */
#include "monitor/TExceptionApplication.h"

#include "monitor/ExceptionReporter.h"

TExceptionApplication::TExceptionApplication(int& Argc, char** Argv)
    : QApplication(Argc, Argv)
{
}

bool TExceptionApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        if (!HandleMainLoopException(Receiver, std::current_exception()))
            throw;
        return false;
    }
}
