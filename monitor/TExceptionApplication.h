#pragma once
#include <QApplication>

// The application object of the program: an exception that escapes an event handler goes to
// the exception reporter (when installed) instead of ending the process, and the loop goes on.
class TExceptionApplication : public QApplication {
    Q_OBJECT
public:
    TExceptionApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;
};
