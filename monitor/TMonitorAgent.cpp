/*
 * Reports the program's state to a monitor service on the local host. Status values are kept in
 * FTable and queued as messages when they change, alerts are only queued; either way FThread is
 * signalled and Run sends the queue in order. The client's callbacks keep the connection flags,
 * answer the service's server info with a login and queue the whole table again after a
 * disconnect. Init supplies the secret and types for that login and starts the regular heartbeat.
 * FLock guards the table, queue and flags, while the watchdog list has its own lock.
 */
#include "monitor/TMonitorAgent.h"

#include "foundation/AppFolder.h"
#include "foundation/TSignalThread.h"
#include "foundation/TTimerThread.h"
#include "foundation/TmkLogFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <QStringEncoder>

namespace {

const QString StatusType = QStringLiteral("status");
const QString LocalHost = QStringLiteral("localhost");
constexpr uint32_t ExceptionSpacingMs = 500;

// Gives each table element its own key: identifier "Temp" with indices Rack 2 and Slot 5 becomes
// "Temp[Rack:2, Slot:5]". The order of the indices matters.
QString TableKey(const QString& Identifier, const TMonitorTableIndices& Indices)
{
    QStringList parts;
    for (const TMonitorTableIndex& index : Indices)
        parts << index.Identifier + QLatin1Char(':') + index.Value;
    return Identifier + QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The number after the argument's last colon when Argument starts with Prefix (any case).
std::optional<int> ArgumentNumber(const QString& Argument, QLatin1String Prefix)
{
    if (!Argument.startsWith(Prefix, Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    // "monitorport:8123" gives 8123; with nothing after the colon, toInt fails and the argument
    // counts as absent.
    const int value = Argument.mid(Argument.lastIndexOf(QLatin1Char(':')) + 1).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

TXMLPacket* TMonitorAlert::CreatePacket() const
{
    return TXMLClient::CreatePacket(QStringLiteral("alert"), FMsg);
}

TXMLPacket* TMonitorStatus::CreatePacket() const
{
    TXMLPacket* packet = TXMLClient::CreatePacket(StatusType);
    packet->Data().WriteElement(FIdentifier, FValue);
    return packet;
}

// The table holds one copy and the queue another. Each derived status overrides this, since a
// plain TMonitorStatus copy would lose the indices and the derived packet format.
std::unique_ptr<TMonitorStatus> TMonitorStatus::Clone() const
{
    return std::make_unique<TMonitorStatus>(*this);
}

TXMLPacket* TMonitorElementStatus::CreatePacket() const
{
    TXMLPacket* packet = TXMLClient::CreatePacket(StatusType);
    TXMLUnicode& data = packet->Data();
    data.CreateElement(Identifier(), Value());
    // Written before CloseElement, so the indices are nested inside the status element.
    for (const TMonitorTableIndex& index : FIndices)
        data.WriteElement(index.Identifier, index.Value);
    data.CloseElement();
    return packet;
}

std::unique_ptr<TMonitorStatus> TMonitorElementStatus::Clone() const
{
    return std::make_unique<TMonitorElementStatus>(*this);
}

TXMLPacket* TMonitorElementRemoval::CreatePacket() const
{
    TXMLPacket* packet = TMonitorElementStatus::CreatePacket();
    // Goes back to the root first, so that the removal mark applies to the packet as a whole and
    // not to an element within it.
    packet->Data().SetRoot();
    packet->Data().AddAttrib(QStringLiteral("removal"), QStringLiteral("1"));
    return packet;
}

std::unique_ptr<TMonitorStatus> TMonitorElementRemoval::Clone() const
{
    return std::make_unique<TMonitorElementRemoval>(*this);
}

TMonitorAgent::TMonitorAgent(const QStringList& Arguments)
    : FArguments(Arguments)
    , FHeartbeatMs(HeartbeatPeriod(Arguments))
    , FApplication(QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QLatin1Char('(')
          + QString::number(QCoreApplication::applicationPid()) + QLatin1Char(')'))
    , FCreated(GetTickCount32())
    , FClient(std::make_unique<TXMLClient>())
{
    FClient->SetOnPacket(
        [this](TXMLClient* Client, TXMLPacket* Packet, TXMLPacket*&) { HandlePacket(*Client, Packet); });
    FClient->SetOnConnect([this](TXMLClient*) {
        {
            std::lock_guard guard(FLock);
            FConnecting = false;
            FValidated = false;
        }
        Log(QStringLiteral("Connected to Monitor Service"));
    });
    // FConnecting stays true after a failure: OnReconnect needs it to try again, and it stops
    // EnsureConnection from starting a second attempt alongside.
    FClient->SetOnConnectFailure([this](TXMLClient*) {
        std::lock_guard guard(FLock);
        FValidated = false;
    });
    FClient->SetOnDisconnect([this](TXMLClient*) {
        {
            std::lock_guard guard(FLock);
            // Marks the lost connection as being restored, which leaves the retry to OnReconnect.
            FConnecting = true;
            FValidated = false;
            // The service gets the whole state again once the connection is back.
            for (const auto& [key, status] : FTable)
                FQueue.push_back(status->Clone());
        }
        Log(QStringLiteral("Disconnected from Monitor Service"));
    });
    FClient->SetOnReconnect([this](TXMLClient* Client) {
        std::lock_guard guard(FLock);
        if (FConnecting && !Client->Connected())
            Client->ConnectToAsync(LocalHost, FServerPort);
    });
    FClient->SetReconnectOnFailure(true);
    FClient->SetReconnectInterval(ReconnectIntervalMs);

    FThread = std::make_unique<TSignalThread>("MonitorAgent");
    FThread->SetOnExecute([this](TSignalThread*) { Run(); });
    FHeartbeat = std::make_unique<TTimerThread>("MonitorHeartbeat");
    FHeartbeat->SetOnTimer([this] { Heartbeat(); });
    FHeartbeat->Start();
}

// Detaches first so that no new exception events come in, then stops the heartbeat before the
// worker thread that it signals.
TMonitorAgent::~TMonitorAgent()
{
    if (FAttachment)
        FAttachment->Detach(this);
    FHeartbeat->Shutdown();
    FThread->Shutdown();
    // The client's threads call back into this object: end them while it is whole.
    FClient.reset();
}

void TMonitorAgent::Init(const QString& AppTitle, TGravielAppTypes AppTypes, const QString& SharedSecret,
    IAttachMonitorToExceptionHandler* AttachToExceptionHandler)
{
    {
        // Secret and types must be in place before the first AddStatus, which wakes the worker;
        // that connects, and the login then reads both.
        std::lock_guard guard(FLock);
        FAttachment = AttachToExceptionHandler;
        FAppTypes = AppTypes;
        FSharedSecret = SharedSecret;
    }
    AddStatus(QStringLiteral("gvAppName"), AppTitle);
    AddStatus(QStringLiteral("gvAppVersion"), QStringLiteral("v") + VersionText());
    AddStatus(QStringLiteral("gvAppFilename"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    AddStatus(QStringLiteral("gvAppProcessId"), QString::number(QCoreApplication::applicationPid()));
    AddStatus(QStringLiteral("gvAppSupplier"), QStringLiteral("Kestrova"));
    ReportAppStatus(gasInitializing);
    if (AttachToExceptionHandler)
        AttachToExceptionHandler->Attach(this);
    FHeartbeat->ResetTimer(FHeartbeatMs, false);
}

void TMonitorAgent::ReportAppStatus(TGravielAppStatus S)
{
    // The value is queued before the event, so the service knows the new status when the alert
    // arrives.
    AddStatus(QStringLiteral("gvAppStatus"), int(S));
    AddAlert(QStringLiteral("gvAppStatusEvent"));
}

void TMonitorAgent::Queue(std::unique_ptr<TMonitorMsgBase> Message)
{
    {
        std::lock_guard guard(FLock);
        FQueue.push_back(std::move(Message));
    }
    FThread->SignalStart();
}

// Queues a status only when its value differs from the table's, so callers may report the same
// value as often as they like. The queue gets a clone because sending uses up the message, while
// the table entry must remain for the next disconnect.
void TMonitorAgent::SetTableStatus(const QString& Key, std::unique_ptr<TMonitorStatus> Status)
{
    {
        std::lock_guard guard(FLock);
        auto found = FTable.find(Key);
        if (found != FTable.end() && found->second->Value() == Status->Value())
            return;
        FQueue.push_back(Status->Clone());
        FTable[Key] = std::move(Status);
    }
    FThread->SignalStart();
}

void TMonitorAgent::AddStatus(const QString& Identifier, const QString& Value)
{
    SetTableStatus(Identifier, std::make_unique<TMonitorStatus>(Identifier, Value));
}

void TMonitorAgent::AddStatus(const QString& Identifier, int Value)
{
    AddStatus(Identifier, QString::number(Value));
}

// Packs the flags into one text in list order: true, false, true becomes "101".
void TMonitorAgent::AddStatus(const QString& Identifier, const QList<bool>& Value)
{
    QString text;
    for (bool bit : Value)
        text += bit ? QLatin1Char('1') : QLatin1Char('0');
    AddStatus(Identifier, text);
}

void TMonitorAgent::AddStatus(
    const QString& Identifier, const TMonitorTableIndices& TableIndices, const QString& Value)
{
    SetTableStatus(TableKey(Identifier, TableIndices),
        std::make_unique<TMonitorElementStatus>(Identifier, TableIndices, Value));
}

void TMonitorAgent::AddStatus(const QString& Identifier, const TMonitorTableIndices& TableIndices, int Value)
{
    AddStatus(Identifier, TableIndices, QString::number(Value));
}

void TMonitorAgent::AddStatus(const QString& Identifier, const TMonitorTableIndices& TableIndices, bool Value)
{
    AddStatus(Identifier, TableIndices, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

// An element not in the table is ignored. Otherwise the removal message carries its last value,
// and erasing the entry keeps it from being sent again after a disconnect and lets the same value
// be reported anew.
void TMonitorAgent::RemoveStatus(const QString& Identifier, const TMonitorTableIndices& TableIndices)
{
    {
        std::lock_guard guard(FLock);
        auto found = FTable.find(TableKey(Identifier, TableIndices));
        if (found == FTable.end())
            return;
        FQueue.push_back(
            std::make_unique<TMonitorElementRemoval>(Identifier, TableIndices, found->second->Value()));
        FTable.erase(found);
    }
    FThread->SignalStart();
}

void TMonitorAgent::AddAlert(const QString& Msg)
{
    Queue(std::make_unique<TMonitorAlert>(Msg));
}

// Restarts the spacing period and drops any waiting description. The same description twice in a
// row queues the status once but the alert both times.
void TMonitorAgent::ReportException(const QString& Description)
{
    {
        std::lock_guard guard(FLock);
        FExceptionReported = true;
        FLastExceptionTick = GetTickCount32();
        FPendingException.clear();
    }
    AddStatus(QStringLiteral("gvAppLastException"), Description);
    AddAlert(QStringLiteral("gvAppExceptionEvent"));
}

void TMonitorAgent::OnExceptionEvent(const QString& Description)
{
    {
        std::lock_guard guard(FLock);
        // Limits a burst of exceptions. With events at 0, 200 and 400 ms the first is reported at
        // once, the second is held and the third replaces it; Run reports the third when it next
        // runs more than 500 ms after the first. FExceptionReported lets the very first one
        // through, when no earlier tick exists.
        if (FExceptionReported && GetTickCount32() - FLastExceptionTick <= ExceptionSpacingMs) {
            FPendingException = Description;
            return;
        }
    }
    ReportException(Description);
}

bool TMonitorAgent::RegisterWatchdog(TMonitorWatchdogBase* W)
{
    if (!W)
        return false;
    std::lock_guard guard(FWatchdogLock);
    for (const TMonitorWatchdogBase* other : FWatchdogs) {
        // Watchdogs are told apart by trap identifier, or by state identifier when the new one has
        // no trap.
        const bool same = W->TrapIdentifier.isEmpty() ? other->StateIdentifier == W->StateIdentifier
                                                      : other->TrapIdentifier == W->TrapIdentifier;
        if (same) {
            Log(QStringLiteral("Watchdog already registerd for trap: \"%1\", state: \"%2\".")
                    .arg(W->TrapIdentifier, W->StateIdentifier));
            return false;
        }
    }
    W->Agent = this;
    FWatchdogs.append(W);
    return true;
}

bool TMonitorAgent::DeregisterWatchdog(TMonitorWatchdogBase* W)
{
    std::lock_guard guard(FWatchdogLock);
    // Only takes the pointer off the list; the watchdog itself is not deleted.
    if (W && FWatchdogs.removeOne(W))
        return true;
    Log(QStringLiteral("No watchdog registered for \"%1\".").arg(W ? W->TrapIdentifier : QString()));
    return false;
}

// The service's uid is part of the hashed text, so the token changes with it. Encoding (UTF-16LE),
// order and upper-case hex are part of the login format and must not change on one side alone.
QString TMonitorAgent::LoginToken(const QString& Secret, const QString& Uid)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray bytes = encoder(Secret + Uid);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// The command line wins over the system settings, and these over the default. Among several
// arguments the last valid one counts; a value outside 1 to 65535, such as 70000, is skipped and
// leaves an earlier one in force.
quint16 TMonitorAgent::ResolveServerPort(const QStringList& Arguments)
{
    std::optional<quint16> port;
    for (const QString& argument : Arguments) {
        const std::optional<int> value = ArgumentNumber(argument, QLatin1String("MONITORPORT:"));
        if (value && *value > 0 && *value <= 0xFFFF)
            port = quint16(*value);
    }
    if (port)
        return *port;
    const QSettings settings(QSettings::SystemScope, QStringLiteral("Kestrova"), QStringLiteral("gvMonitor"));
    bool ok = false;
    const int value = settings.value(QStringLiteral("ServerPort")).toString().toInt(&ok);
    return ok && value > 0 && value <= 0xFFFF ? quint16(value) : DefaultServerPort;
}

int TMonitorAgent::HeartbeatPeriod(const QStringList& Arguments)
{
    int period = DefaultHeartbeatMs;
    for (const QString& argument : Arguments) {
        const std::optional<int> value = ArgumentNumber(argument, QLatin1String("MONITORHEARTBEAT:"));
        if (value && *value > 0)
            period = *value;
    }
    return period;
}

quint16 TMonitorAgent::ServerPort() const
{
    std::lock_guard guard(FLock);
    return FServerPort;
}

bool TMonitorAgent::Validated() const
{
    std::lock_guard guard(FLock);
    return FValidated;
}

QString TMonitorAgent::ServiceVersion() const
{
    std::lock_guard guard(FLock);
    return FServiceVersion;
}

int TMonitorAgent::QueuedCount() const
{
    std::lock_guard guard(FLock);
    return int(FQueue.size());
}

// Called from both Run and Heartbeat, so the test and the setting of FConnecting share one lock
// and only one of them starts the connection. A port of 0 means not yet resolved; it is looked up
// once and then kept.
void TMonitorAgent::EnsureConnection()
{
    std::lock_guard guard(FLock);
    if (FConnecting || FClient->Connected())
        return;
    FConnecting = true;
    if (FServerPort == 0)
        FServerPort = ResolveServerPort(FArguments);
    FClient->ConnectToAsync(LocalHost, FServerPort);
}

void TMonitorAgent::Run()
{
    EnsureConnection();
    QString pending;
    {
        std::lock_guard guard(FLock);
        if (!FPendingException.isEmpty() && GetTickCount32() - FLastExceptionTick > ExceptionSpacingMs)
            pending = FPendingException;
    }
    // Called outside the lock, because ReportException takes FLock itself.
    if (!pending.isEmpty())
        ReportException(pending);
    if (!FClient->Connected()) {
        std::lock_guard guard(FLock);
        // Without a connection the queue is bounded by dropping the oldest messages first.
        while (FQueue.size() > size_t(MaxQueuedMessages))
            FQueue.pop_front();
        return;
    }
    // Only this thread removes messages, so the head stays put while it is sent unlocked.
    for (;;) {
        TXMLPacket* packet;
        {
            std::lock_guard guard(FLock);
            if (FQueue.empty())
                return;
            packet = FQueue.front()->CreatePacket();
        }
        // The message leaves the queue only after a successful send; after a failure it stays at
        // the head for the next run.
        if (!FClient->SendPacket(packet))
            return;
        std::lock_guard guard(FLock);
        FQueue.pop_front();
    }
}

void TMonitorAgent::Heartbeat()
{
    EnsureConnection();
    // Counts the time since creation in hundredths of a second: 12340 ms gives 1234. As the number
    // keeps growing, SetTableStatus does not drop it as unchanged, and queuing it also wakes Run,
    // which sends a held exception.
    if (FClient->Connected())
        AddStatus(QStringLiteral("gvAppHeartbeat"), int((GetTickCount32() - FCreated) / 10));
}

// Handles the two steps of the handshake, the server info and the reply to the login; other
// packets are ignored.
void TMonitorAgent::HandlePacket(TXMLClient& Client, TXMLPacket* Packet)
{
    if (Packet->PacketType() == QLatin1String("serverinfo")) {
        HandleServerInfo(Client, Packet);
        return;
    }
    if (Packet->PacketType() != QLatin1String("msg") || Packet->PacketSubType() != QLatin1String("login"))
        return;
    TXMLUnicode& data = Packet->Data();
    data.SetRoot();
    if (!data.TextByName(QStringLiteral("success")).AsBool(false)) {
        Log(QStringLiteral("Failed to handshake with Monitor Service"));
        return;
    }
    {
        std::lock_guard guard(FLock);
        FValidated = true;
    }
    Log(QStringLiteral("Connection with Monitor Service validated"));
    FThread->SignalStart();
}

void TMonitorAgent::HandleServerInfo(TXMLClient& Client, TXMLPacket* Packet)
{
    TXMLUnicode& data = Packet->Data();
    data.SetRoot();
    const QString version = data.TextByName(QStringLiteral("version")).AsString();
    const int protocol = data.TextByName(QStringLiteral("protocolversion")).AsInteger(0);
    const QString uid = data.TextByName(QStringLiteral("uid")).AsString();
    QString secret;
    TGravielAppTypes types;
    {
        // Copies what the login needs, so the lock is not held while logging or sending.
        std::lock_guard guard(FLock);
        FServiceVersion = version;
        secret = FSharedSecret;
        types = FAppTypes;
    }
    // On a mismatch no login is sent and the agent stays unvalidated, but ServiceVersion already
    // tells which service answered.
    if (protocol != ProtocolVersion) {
        Log(QStringLiteral("Monitoring protocol mismatch for monitor service version: ") + version);
        return;
    }
    TXMLPacket* login = TXMLClient::CreatePacket(QStringLiteral("login"), LoginToken(secret, uid));
    login->Data().WriteElement(QStringLiteral("appname"), FApplication);
    // FAppTypes is a bit set with the type's number as bit position: type 2 is present when the
    // bit of value 4 is set. Each type present gets its own element.
    for (int type = gatEngine; type <= gatGateway; ++type) {
        if (types & (1u << type))
            login->Data().WriteElement(QStringLiteral("apptype"), qint32(type));
    }
    Client.SendPacket(login);
}
