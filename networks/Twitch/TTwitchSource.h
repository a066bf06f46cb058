#pragma once
#include "networks/TChatSource.h"

#include <QThread>

class TTwitchConnection;

// Twitch chat: a connection over TLS to the chat service's IRC endpoint (or, with a "wss://"
// address, its WebSocket endpoint) on a thread of its own,
// joined to one channel, read-only and anonymous unless an OAuth token is given. It runs while
// automatic refresh is on (or from a manual refresh on); the refresh ticks only restart a
// connection that was stopped.
class TTwitchSource : public TChatSource {
public:
    TTwitchSource();
    // Stops the connection before anything of the source goes.
    ~TTwitchSource() override;

    // Connects when no connection runs; a running one is left alone.
    void RefreshData() override;
    void SetAutoRefresh(bool Enabled) override;
    // New settings take effect with a new connection.
    bool Configure() override;
    // "ircs://host:port/channel" (or "wss://..."), for the log.
    QString RequestURL() const override;

    bool Connected() const { return FConnection != nullptr; }
    // Closes the connection; nothing when none runs.
    void Disconnect();

private:
    void Connect();
    void OnStatus(int Status, const QString& Reason);

    QThread FThread;
    std::unique_ptr<TTwitchConnection> FConnection;
};
