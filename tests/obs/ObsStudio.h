#pragma once
// Debian's OBS Studio under an X server of its own, with a temporary home whose configuration
// enables obs-websocket with a password of the test's choosing, skips the first-run wizard and
// loads the gvTallis source from the build; and a synchronous obs-websocket client for the tests.
#include "obslink/TObsWebSocketClient.h"

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace obstest {

// The answer of one request: Ok false with Comment on failure (or on no answer in time).
struct TObsAnswer {
    bool Ok = false;
    QString Comment;
    QJsonObject Data;
};

// An identified connection to obs-websocket on the test's thread.
class TObsConnection {
public:
    // Connects and identifies; Error() says why when it did not.
    TObsConnection(int Port, const QString& Password);
    bool Identified() const { return FClient.IsIdentified(); }
    QString Error() const { return FError; }
    TObsAnswer Call(const QString& Type, const QJsonObject& Data = QJsonObject());
    // The source's picture at its own size, with alpha; a null image on failure.
    QImage Screenshot(const QString& Source);

private:
    TObsWebSocketClient FClient;
    QString FError;
};

class TObsStudio {
public:
    // Minimized: OBS's window goes to the tray (tests); otherwise it opens on the X server.
    explicit TObsStudio(bool Minimized = true);
    ~TObsStudio();
    // The X server OBS runs on (":N").
    QString Display() const { return FDisplay; }
    // Why OBS did not come up; empty when it runs.
    QString StartError() const { return FStartError; }
    int Port() const { return FPort; }
    QString Password() const { return FPassword; }
    // The test's connection.
    TObsConnection& Obs() { return *FConnection; }
    // The text of OBS's log files so far.
    QString LogText() const;
    // Kills OBS the hard way, as a crash would.
    void Kill();
    bool Running() const { return FObs.state() == QProcess::Running; }

private:
    QTemporaryDir FHome;
    QProcess FXServer;
    QProcess FObs;
    QString FDisplay;
    int FPort = 0;
    QString FPassword;
    QString FStartError;
    std::unique_ptr<TObsConnection> FConnection;
};

// Kills Process when the test program ends, however it ends.
void DieWithTheTest(QProcess& Process);

// The one OBS of the test program: started by the first test that asks, stopped at exit.
TObsStudio& SharedObs();
void StopSharedObs();

} // namespace obstest
