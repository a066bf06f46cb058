#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a clean end of the main loop, so a service manager or a
// terminal stop runs the normal shutdown. Create once, on the main thread, after the application.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* Parent = nullptr);
    ~TTerminationSignals() override;

    // What a signal does before the loop ends (the program saves the operator's lists).
    void SetOnTerminate(std::function<void()> Handler) { FOnTerminate = std::move(Handler); }

private:
    QSocketNotifier* FNotifier = nullptr;
    std::function<void()> FOnTerminate;
};
