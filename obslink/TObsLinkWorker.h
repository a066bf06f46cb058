#pragma once
#include "obslink/TObsTally.h"
#include "obslink/TObsWebSocketClient.h"

#include <QHash>
#include <QTimer>
#include <functional>

// The OBS link's work on its thread: the connection, the retries and the requests that build a
// tally. Lives on the link's thread only.
class TObsLinkWorker : public QObject {
    Q_OBJECT
public:
    explicit TObsLinkWorker(const QString& ApplicationFolder);

    // Connects to Host:Port (empty Host: stops and reports the link switched off).
    void Start(const QString& Host, int Port, const QString& Password);
    // How long it waits before trying again after a failure.
    static constexpr int RetryMs = 2000;

signals:
    void TallyChanged(const TObsTally& Tally);

private:
    using THandler = std::function<void(bool Ok, const QJsonObject& Data)>;
    void Connect();
    void OnClosed(const QString& Reason);
    void OnEvent(const QString& Type);
    void Ask(const QString& Type, const QJsonObject& Data, THandler Handler);
    // Requests everything the tally needs, then publishes it.
    void Refresh();
    // Looks through the OBS scene Scene for gvTallis sources, into Program or preview.
    void Collect(const QString& Scene, bool Program, int Depth);
    void Classify(const QJsonObject& Settings, bool Program);
    void Publish();

    TObsWebSocketClient FClient;
    QString FFolder;
    QString FHost;
    int FPort = 0;
    QString FPassword;
    QTimer FRetry;
    QTimer FRefreshSoon;
    QHash<QString, THandler> FPending;
    quint64 FGeneration = 0;
    int FOutstanding = 0;
    TObsTally FBuilding;
    TObsTally FPublished;
};
