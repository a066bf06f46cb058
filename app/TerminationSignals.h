#pragma once
#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a clean end of the main loop, so a service manager or a
// terminal stop runs the normal shutdown. Create once, on the main thread, after the application.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* Parent = nullptr);
    ~TTerminationSignals() override;

private:
    QSocketNotifier* FNotifier = nullptr;
};
