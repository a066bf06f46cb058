#pragma once
#include "monitor/TXMLClient.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

class TSignalThread;
class TTimerThread;
class TMonitorAgent;

enum TGravielAppStatus { gasOffline, gasInitializing, gasRunning, gasTerminating };
enum TGravielAppType { gatEngine, gatGateway };
// A set of TGravielAppType: bit (1 << value) per member.
using TGravielAppTypes = unsigned;

// One index of a table row: the row is named by its indices.
struct TMonitorTableIndex {
    TMonitorTableIndex(const QString& Id, const QString& Val)
        : Identifier(Id)
        , Value(Val)
    {
    }
    TMonitorTableIndex(const QString& Id, int Val)
        : Identifier(Id)
        , Value(QString::number(Val))
    {
    }
    bool operator==(const TMonitorTableIndex&) const = default;

    QString Identifier;
    QString Value;
};
using TMonitorTableIndices = QList<TMonitorTableIndex>;

// A queued message for the monitor service.
class TMonitorMsgBase {
public:
    virtual ~TMonitorMsgBase() = default;
    // A new packet for the message; the caller owns it.
    virtual TXMLPacket* CreatePacket() const = 0;
};

class TMonitorAlert : public TMonitorMsgBase {
public:
    explicit TMonitorAlert(const QString& Msg)
        : FMsg(Msg)
    {
    }
    const QString& Msg() const { return FMsg; }
    TXMLPacket* CreatePacket() const override;

private:
    QString FMsg;
};

class TMonitorStatus : public TMonitorMsgBase {
public:
    TMonitorStatus(const QString& Identifier, const QString& Value)
        : FIdentifier(Identifier)
        , FValue(Value)
    {
    }
    const QString& Identifier() const { return FIdentifier; }
    const QString& Value() const { return FValue; }
    TXMLPacket* CreatePacket() const override;
    virtual std::unique_ptr<TMonitorStatus> Clone() const;

private:
    QString FIdentifier, FValue;
};

// A value in one row of a table.
class TMonitorElementStatus : public TMonitorStatus {
public:
    TMonitorElementStatus(
        const QString& Identifier, const TMonitorTableIndices& Indices, const QString& Value)
        : TMonitorStatus(Identifier, Value)
        , FIndices(Indices)
    {
    }
    const TMonitorTableIndices& Indices() const { return FIndices; }
    TXMLPacket* CreatePacket() const override;
    std::unique_ptr<TMonitorStatus> Clone() const override;

private:
    TMonitorTableIndices FIndices;
};

// Removes a table row.
class TMonitorElementRemoval : public TMonitorElementStatus {
public:
    using TMonitorElementStatus::TMonitorElementStatus;
    TXMLPacket* CreatePacket() const override;
    std::unique_ptr<TMonitorStatus> Clone() const override;
};

// A condition the agent can be asked about; registered watchdogs stay owned by their creator.
class TMonitorWatchdogBase {
public:
    virtual ~TMonitorWatchdogBase() = default;
    virtual int GetState() = 0;
    virtual QString GetStateDetails() = 0;

    QString TrapIdentifier, StateIdentifier, DetailsIdentifier;
    TMonitorAgent* Agent = nullptr;
};

// Connects an exception source to the agent (OnExceptionEvent).
class IAttachMonitorToExceptionHandler {
public:
    virtual ~IAttachMonitorToExceptionHandler() = default;
    virtual void Attach(TMonitorAgent* Agent) = 0;
    virtual void Detach(TMonitorAgent* Agent) = 0;
};

// Reports the program's identity and state to the monitor service on "localhost": a table of
// named status values, a queue of changes and alerts sent by the agent thread, the service's
// login handshake and a heartbeat status. Nothing waits for the service: while it is absent the
// queue keeps the newest MaxQueuedMessages and the connection is retried. Every public
// operation may be called from any thread and never raises.
class TMonitorAgent {
public:
    static constexpr quint16 DefaultServerPort = 9875;
    static constexpr int DefaultHeartbeatMs = 5000;
    static constexpr int MaxQueuedMessages = 4096;
    static constexpr int ProtocolVersion = 1;
    static constexpr int ReconnectIntervalMs = 2000;
    // The shared secret of the login token that the monitor service expects; the configuration
    // setting defaults to it.
    static constexpr const char* DefaultSharedSecret = "Kv7#mQ2p";

    // Reads MONITORPORT: and MONITORHEARTBEAT: from Arguments; starts the agent thread and the
    // (idle) heartbeat thread. Nothing connects before Init.
    explicit TMonitorAgent(const QStringList& Arguments);
    // Stops the heartbeat and the agent thread, then closes the connection; queued messages
    // are discarded.
    ~TMonitorAgent();
    TMonitorAgent(const TMonitorAgent&) = delete;
    TMonitorAgent& operator=(const TMonitorAgent&) = delete;

    // Sets the identity statuses, reports gasInitializing, attaches the exception source when
    // given and starts the heartbeat. SharedSecret signs the login token.
    void Init(const QString& AppTitle, TGravielAppTypes AppTypes,
        const QString& SharedSecret = DefaultSharedSecret,
        IAttachMonitorToExceptionHandler* AttachToExceptionHandler = nullptr);
    // Status "gvAppStatus" = S, then the alert "gvAppStatusEvent".
    void ReportAppStatus(TGravielAppStatus S);
    // Queues the value unless the table holds the same value already.
    void AddStatus(const QString& Identifier, const QString& Value);
    void AddStatus(const QString& Identifier, int Value);
    // One character per element, "1" or "0".
    void AddStatus(const QString& Identifier, const QList<bool>& Value);
    // A value of a table row; the same rule per row.
    void AddStatus(const QString& Identifier, const TMonitorTableIndices& TableIndices, const QString& Value);
    void AddStatus(const QString& Identifier, const TMonitorTableIndices& TableIndices, int Value);
    void AddStatus(const QString& Identifier, const TMonitorTableIndices& TableIndices, bool Value);
    // Removes a table row; nothing when the row is not in the table.
    void RemoveStatus(const QString& Identifier, const TMonitorTableIndices& TableIndices);
    // Always queued, never deduplicated.
    void AddAlert(const QString& Msg);
    // Reports an exception at once, or, within 500 ms of the last report, keeps it for the agent
    // thread to report later.
    void OnExceptionEvent(const QString& Description);
    // False (and a log line) when a watchdog with the same trap (or, without trap, state)
    // identifier is registered; the agent does not take ownership.
    bool RegisterWatchdog(TMonitorWatchdogBase* W);
    // False (and a log line) when W is not registered.
    bool DeregisterWatchdog(TMonitorWatchdogBase* W);

    // The token of the login packet: MD5 of the UTF-16 LE bytes of Secret + Uid, 32 upper-case
    // hexadecimal digits.
    static QString LoginToken(const QString& Secret, const QString& Uid);
    // The service port: the last readable MONITORPORT: argument, else the system setting
    // "ServerPort" (Kestrova/gvMonitor), else DefaultServerPort. Settings are read only when no
    // argument gives a port.
    static quint16 ResolveServerPort(const QStringList& Arguments);
    // The last readable MONITORHEARTBEAT: argument, else DefaultHeartbeatMs.
    static int HeartbeatPeriod(const QStringList& Arguments);

    // The program's file name with the process id, "name(1234)".
    const QString& Application() const { return FApplication; }
    // 0 until the first connection attempt.
    quint16 ServerPort() const;
    bool Validated() const;
    QString ServiceVersion() const;
    // Messages waiting to be sent.
    int QueuedCount() const;

private:
    void Queue(std::unique_ptr<TMonitorMsgBase> Message);
    void SetTableStatus(const QString& Key, std::unique_ptr<TMonitorStatus> Status);
    void EnsureConnection();
    void ReportException(const QString& Description);
    void Run();
    void Heartbeat();
    // Packet handlers run on the client's process thread and use the client they are given.
    void HandlePacket(TXMLClient& Client, TXMLPacket* Packet);
    void HandleServerInfo(TXMLClient& Client, TXMLPacket* Packet);

    QStringList FArguments;
    int FHeartbeatMs;
    QString FApplication;
    mutable std::recursive_mutex FLock;
    TGravielAppTypes FAppTypes = 0;
    QString FSharedSecret = QString::fromLatin1(DefaultSharedSecret);
    std::deque<std::unique_ptr<TMonitorMsgBase>> FQueue;
    std::map<QString, std::unique_ptr<TMonitorStatus>> FTable;
    quint16 FServerPort = 0;
    bool FConnecting = false;
    bool FValidated = false;
    QString FServiceVersion;
    uint32_t FCreated;
    IAttachMonitorToExceptionHandler* FAttachment = nullptr;
    QString FPendingException;
    bool FExceptionReported = false;
    uint32_t FLastExceptionTick = 0;
    std::mutex FWatchdogLock;
    QList<TMonitorWatchdogBase*> FWatchdogs;
    std::unique_ptr<TXMLClient> FClient;
    std::unique_ptr<TSignalThread> FThread;
    std::unique_ptr<TTimerThread> FHeartbeat;
};
