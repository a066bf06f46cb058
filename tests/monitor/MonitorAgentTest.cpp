/*
 * Drives a live TMonitorAgent against a MonitorTestService owned by the fixture, and judges it by
 * the packets the service records and the lines that reach the log. A test usually makes the
 * service listen, starts an agent on the service's port, waits for validation, then reports
 * statuses or alerts and compares them in arrival order. The agent works while the test goes on,
 * so results are polled with WaitUntil instead of being read at once. Tests that look for absent
 * or duplicate messages first clear the recorded packets or send a closing alert as an end marker.
 */
#include "foundation/AppFolder.h"
#include "monitor/TMonitorAgent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MonitorTestService.h"
#include "tests/support/WaitUntil.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using gvtest::MonitorTestService;
using gvtest::RecordedPacket;
using gvtest::WaitUntil;

namespace {

// The service is built with this value and StartAgent passes it by default, so a login succeeds
// unless a test hands over a different one.
const QString Secret = QStringLiteral("T3st#Key");
const QString Title = QStringLiteral("Graviel Tallis");
// Long enough that no heartbeat interferes unless a test asks for one.
const QString QuietHeartbeat = QStringLiteral("MONITORHEARTBEAT:600000");

class MonitorAgentTest : public ::testing::Test {
protected:
    // Has to run before a test creates any QSettings object, because setPath does not affect
    // objects that already exist.
    void SetUp() override
    {
        // System settings come from a folder of the test's own, never from the machine.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, FSettingsDir.path());
    }

    // Takes text, not a number, so that a test can also store a value that is no port at all, such
    // as "abc". The sync writes the value out before an agent opens settings of its own.
    void SetServerPortSetting(const QString& Value)
    {
        QSettings settings(QSettings::SystemScope, QStringLiteral("Kestrova"), QStringLiteral("gvMonitor"));
        settings.setValue(QStringLiteral("ServerPort"), Value);
        settings.sync();
    }

    // Puts a program name in front of the arguments, as in a real command line, and returns
    // without waiting for the connection. Callers that need a finished login must poll Validated()
    // themselves. Types is a bit set, and the default 0 means that no application type is
    // announced. Dropping the returned pointer destroys the agent, which one test uses to replace
    // it with another.
    static std::unique_ptr<TMonitorAgent> StartAgent(
        const QStringList& Arguments, const QString& UseSecret = Secret, TGravielAppTypes Types = 0)
    {
        auto agent = std::make_unique<TMonitorAgent>(QStringList { QStringLiteral("gvTallis") } + Arguments);
        agent->Init(Title, Types, UseSecret);
        return agent;
    }

    // Can be called before Listen(), since the service already holds its port by then. The test
    // with the absent service depends on that.
    static QString PortArgument(const MonitorTestService& Service)
    {
        return QStringLiteral("MONITORPORT:%1").arg(Service.Port());
    }

    // Every status and alert as "identifier=value" or "!alert", in arrival order.
    QStringList Messages() const
    {
        // Packets of other types, such as logins, are left out. A status packet gives one entry
        // per child, and only the child's own text is shown: table indices and the removal
        // attribute are not, so setting a row to 1 and removing it both read "gvRow=1". Tests that
        // need the difference compare the raw Xml.
        QStringList messages;
        for (const RecordedPacket& packet : Service.Packets()) {
            if (packet.Type == QLatin1String("alert"))
                messages << QLatin1Char('!') + packet.SubType;
            else if (packet.Type == QLatin1String("status"))
                for (const RecordedPacket::Child& child : packet.Children)
                    messages << child.Name + QLatin1Char('=') + child.Text;
        }
        return messages;
    }

    // Searches everything recorded since the last ClearPackets, so a message that came earlier
    // satisfies the wait at once. Clear first when a repeat of the same text is expected.
    bool WaitForMessage(const QString& Message, int TimeoutMs = 20000)
    {
        return WaitUntil([&] { return Messages().contains(Message); }, TimeoutMs);
    }

    // The fixture outlives the agents, which are locals of the test bodies, so the log capture,
    // the settings folder and the service are still there while an agent shuts down.
    LogCapture Log;
    QTemporaryDir FSettingsDir;
    MonitorTestService Service { Secret };
};

TEST(MonitorAgentToken, IsUpperCaseMD5OfUtf16LittleEndianSecretAndUid)
{
    // MD5 of no bytes, and a value computed outside the program.
    EXPECT_EQ(
        TMonitorAgent::LoginToken(QString(), QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(TMonitorAgent::LoginToken(QStringLiteral("Kv7#mQ2p"), QStringLiteral("{uid}")),
        QStringLiteral("7AD6D30E9F214BD510CAD82E3F2CB001"));
    // Mixes characters of one UTF-16 unit with U+1F600, which needs a surrogate pair, so a
    // conversion that loses or replaces characters outside Latin-1 gives a different digest. The
    // expected value is calculated by the test service.
    const QString uid = QStringLiteral("{é€-\U0001F600}");
    EXPECT_EQ(TMonitorAgent::LoginToken(Secret, uid), MonitorTestService::ExpectedToken(Secret, uid));
}

// Pins the precedence: a usable argument wins over the setting, and the setting over the default
// 9875. Argument names match in either case but only from their first character. Of several usable
// arguments the last counts, so 9000 then 9001 gives 9001, while 9000 then "x" stays 9000. 70000
// does not fit into 16 bits, so that row falls through to the setting, 7777.
TEST_F(MonitorAgentTest, ArgumentsAndSettingsGiveThePortAndHeartbeat)
{
    struct Case {
        QStringList Arguments;
        QString Setting; // null: no setting
        quint16 Port;
    };
    const QList<Case> cases = {
        { {}, QString(), 9875 },
        { {}, QStringLiteral("7777"), 7777 },
        { {}, QStringLiteral("abc"), 9875 },
        { { QStringLiteral("MONITORPORT:9000") }, QStringLiteral("7777"), 9000 },
        { { QStringLiteral("monitorport:9000") }, QString(), 9000 },
        { { QStringLiteral("MONITORPORT:9000"), QStringLiteral("MONITORPORT:x") }, QString(), 9000 },
        { { QStringLiteral("MONITORPORT:9000"), QStringLiteral("MonitorPort:9001") }, QString(), 9001 },
        { { QStringLiteral("MONITORPORT:a:9002") }, QString(), 9002 },
        { { QStringLiteral("MONITORPORT:70000") }, QStringLiteral("7777"), 7777 },
        { { QStringLiteral("XMONITORPORT:9000") }, QString(), 9875 },
    };
    for (const Case& c : cases) {
        // Without this the setting of an earlier row would still be there for rows that expect
        // none. The temporary object writes its change when it is destroyed at the end of the
        // statement.
        QSettings(QSettings::SystemScope, QStringLiteral("Kestrova"), QStringLiteral("gvMonitor")).clear();
        if (!c.Setting.isNull())
            SetServerPortSetting(c.Setting);
        EXPECT_EQ(TMonitorAgent::ResolveServerPort(c.Arguments), c.Port)
            << c.Arguments.join(' ').toStdString();
    }
    struct Beat {
        QStringList Arguments;
        int Period;
    };
    // Zero is treated like text that is no number: both fall back to 5000.
    for (const Beat& b : { Beat { {}, 5000 }, Beat { { QStringLiteral("monitorheartbeat:1000") }, 1000 },
             Beat { { QStringLiteral("MONITORHEARTBEAT:abc") }, 5000 },
             Beat { { QStringLiteral("MONITORHEARTBEAT:0") }, 5000 } })
        EXPECT_EQ(TMonitorAgent::HeartbeatPeriod(b.Arguments), b.Period)
            << b.Arguments.join(' ').toStdString();
}

// Covers the whole normal path: connection, login, the statuses sent at the start and one later
// change of state.
TEST_F(MonitorAgentTest, LoginIsAcceptedAndStatusesAndAlertsArriveInOrder)
{
    ASSERT_TRUE(Service.Listen());
    auto agent = StartAgent({ PortArgument(Service), QuietHeartbeat });
    ASSERT_TRUE(WaitUntil([&] { return agent->Validated(); }, 20000));
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("Connected to Monitor Service")));
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("Connection with Monitor Service validated")));
    EXPECT_EQ(agent->ServiceVersion(), QStringLiteral("2.5"));
    EXPECT_EQ(Service.LoginsAccepted(), 1);
    const QList<RecordedPacket> logins = Service.PacketsOf(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].ChildText(QStringLiteral("appname")), agent->Application());
    EXPECT_TRUE(
        agent->Application().endsWith(QStringLiteral("(%1)").arg(QCoreApplication::applicationPid())));
    // Started with Types 0, so the login has no apptype child, and ChildText gives a null string
    // for a missing child.
    EXPECT_TRUE(logins[0].ChildText(QStringLiteral("apptype")).isNull());

    agent->ReportAppStatus(gasRunning);
    ASSERT_TRUE(WaitForMessage(QStringLiteral("gvAppStatus=2")));
    // Waiting for the status alone is not enough, as its alert follows in a packet of its own. The
    // nine entries are six statuses and one alert from the start, then one status and one alert
    // from the call above.
    ASSERT_TRUE(WaitUntil([&] { return Messages().size() == 9; }));
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(Messages(),
        (QStringList { "gvAppName=" + Title, "gvAppVersion=v" + VersionText(), "gvAppFilename=" + file,
            QStringLiteral("gvAppProcessId=%1").arg(QCoreApplication::applicationPid()),
            "gvAppSupplier=Kestrova", "gvAppStatus=1", "!gvAppStatusEvent", "gvAppStatus=2",
            "!gvAppStatusEvent" }));
    const QList<RecordedPacket> alerts = Service.PacketsOf(QStringLiteral("alert"));
    // Fixes the exact bytes of both packet forms: an alert is one empty element, a status puts its
    // child on a separate line with CR LF around it.
    EXPECT_EQ(alerts.last().Xml, QByteArray("<packet type=\"alert\" subtype=\"gvAppStatusEvent\"/>"));
    EXPECT_EQ(Service.PacketsOf(QStringLiteral("status")).last().Xml,
        QByteArray("<packet type=\"status\">\r\n<gvAppStatus>2</gvAppStatus>\r\n</packet>"));
}

TEST_F(MonitorAgentTest, WrongSecretIsRejectedButStatusesStillFlow)
{
    ASSERT_TRUE(Service.Listen());
    // Each set bit becomes one apptype child holding the bit's number. The expected "0" and "1"
    // therefore correspond to a mask of 3.
    auto agent = StartAgent({ PortArgument(Service), QuietHeartbeat }, QStringLiteral("wrong!!!"),
        (1u << gatEngine) | (1u << gatGateway));
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("Failed to handshake with Monitor Service"), 20000));
    EXPECT_FALSE(agent->Validated());
    EXPECT_EQ(Service.LoginsRejected(), 1);
    const QList<RecordedPacket> logins = Service.PacketsOf(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1);
    QStringList types;
    for (const RecordedPacket::Child& child : logins[0].Children)
        if (child.Name == QLatin1String("apptype"))
            types << child.Text;
    EXPECT_EQ(types, (QStringList { "0", "1" }));
    // A rejected login does not end the traffic: a status added afterwards still has to arrive.
    agent->AddStatus(QStringLiteral("gvAfterRejection"), 7);
    EXPECT_TRUE(WaitForMessage(QStringLiteral("gvAfterRejection=7")));
}

// Repeated values are held back for statuses but not for alerts, and a table row counts as a
// separate status for each set of indices.
TEST_F(MonitorAgentTest, StatusesAreDeduplicatedAlertsNeverAndTableRowsComeAndGo)
{
    ASSERT_TRUE(Service.Listen());
    auto agent = StartAgent({ PortArgument(Service), QuietHeartbeat });
    ASSERT_TRUE(WaitUntil([&] { return agent->Validated(); }, 20000));
    // This alert is the last message of the start. Clearing before it has arrived would let start
    // messages slip into the exact list compared below.
    ASSERT_TRUE(WaitForMessage(QStringLiteral("!gvAppStatusEvent")));
    Service.ClearPackets();

    // Index values may be numbers or text; both end up as plain element text in the packet.
    const TMonitorTableIndices row { { QStringLiteral("board"), 1 },
        { QStringLiteral("pin"), QStringLiteral("2") } };
    // A value is compared with the last one only, not with all earlier ones: a, a, b, a sends a,
    // b, a.
    for (const char* value : { "a", "a", "b", "a" })
        agent->AddStatus(QStringLiteral("gvTest"), QString::fromLatin1(value));
    agent->AddAlert(QStringLiteral("gvPing"));
    agent->AddAlert(QStringLiteral("gvPing"));
    agent->AddStatus(QStringLiteral("gvBits"), QList<bool> { true, false, true });
    // The repeated row is dropped, but board 2 is a row of its own and is sent. The first removal
    // sends the row's last value once more, marked as a removal; the second finds no row and sends
    // nothing.
    agent->AddStatus(QStringLiteral("gvRow"), row, true);
    agent->AddStatus(QStringLiteral("gvRow"), row, true);
    agent->AddStatus(QStringLiteral("gvRow"), { { QStringLiteral("board"), 2 } }, 5);
    agent->RemoveStatus(QStringLiteral("gvRow"), row);
    agent->RemoveStatus(QStringLiteral("gvRow"), row);
    agent->ReportAppStatus(gasInitializing); // unchanged value: only the alert goes
    // Messages arrive in the order they were added, so once this one is seen, everything before it
    // has arrived too and a surplus message would show in the list.
    agent->AddAlert(QStringLiteral("gvEnd"));
    ASSERT_TRUE(WaitForMessage(QStringLiteral("!gvEnd")));
    EXPECT_EQ(Messages(),
        (QStringList { "gvTest=a", "gvTest=b", "gvTest=a", "!gvPing", "!gvPing", "gvBits=101", "gvRow=1",
            "gvRow=5", "gvRow=1", "!gvAppStatusEvent", "!gvEnd" }));
    // Skips the three gvTest packets and gvBits, which leaves the row for board 1, the row for
    // board 2 and the removal.
    const QList<RecordedPacket> rows = Service.PacketsOf(QStringLiteral("status")).mid(4);
    ASSERT_EQ(rows.size(), 3);
    // The indices stand as child elements in front of the value, inside the element named after
    // the status.
    EXPECT_EQ(rows[0].Xml,
        QByteArray("<packet type=\"status\">\r\n<gvRow><board>1</board><pin>2</pin>1</gvRow>\r\n</packet>"));
    EXPECT_EQ(rows[2].Xml,
        QByteArray("<packet type=\"status\" removal=\"1\">\r\n"
                   "<gvRow><board>1</board><pin>2</pin>1</gvRow>\r\n</packet>"));
}

TEST_F(MonitorAgentTest, ProtocolVersionTwoGivesMismatchLineAndNoLogin)
{
    Service.SetProtocolVersion(2);
    Service.SetServiceVersion(QStringLiteral("3.0"));
    ASSERT_TRUE(Service.Listen());
    auto agent = StartAgent({ PortArgument(Service), QuietHeartbeat });
    EXPECT_TRUE(Log.WaitForLine(
        QStringLiteral("Monitoring protocol mismatch for monitor service version: 3.0"), 20000));
    // The alert shows that the connection stays in use after the mismatch. It also gives the check
    // for a missing login a definite point in time, instead of relying on a pause.
    agent->AddAlert(QStringLiteral("gvEnd"));
    ASSERT_TRUE(WaitForMessage(QStringLiteral("!gvEnd")));
    EXPECT_TRUE(Service.PacketsOf(QStringLiteral("login")).isEmpty());
    EXPECT_FALSE(agent->Validated());
}

// With no service to talk to, the queue is limited to MaxQueuedMessages and gives up its oldest
// entries. Of the values 0 to 4999 the first 904 are lost, and 904 to 4999 must arrive in rising
// order with no gap or repeat.
TEST_F(MonitorAgentTest, AbsentServiceKeepsNewest4096AndSendsThemOldestFirst)
{
    auto agent = StartAgent({ PortArgument(Service), QuietHeartbeat }); // bound, not listening yet
    for (int i = 0; i < 5000; ++i)
        agent->AddStatus(QStringLiteral("gvCount"), i);
    ASSERT_TRUE(WaitUntil([&] { return agent->QueuedCount() == TMonitorAgent::MaxQueuedMessages; }, 20000));
    EXPECT_EQ(agent->ServerPort(), Service.Port());
    ASSERT_TRUE(Service.Listen());
    ASSERT_TRUE(
        WaitUntil([&] { return Service.StatusValues(QStringLiteral("gvCount")).size() >= 4096; }, 120000));
    QStringList expected;
    for (int i = 5000 - 4096; i < 5000; ++i)
        expected << QString::number(i);
    EXPECT_EQ(Service.StatusValues(QStringLiteral("gvCount")), expected);
    // The full queue does not cost the login: it still arrives, and just once.
    EXPECT_EQ(Service.PacketsOf(QStringLiteral("login")).size(), 1);
}

TEST_F(MonitorAgentTest, DroppedConnectionReconnectsAfterIntervalAndResendsTableOnce)
{
    ASSERT_TRUE(Service.Listen());
    auto agent = StartAgent({ PortArgument(Service), QuietHeartbeat });
    ASSERT_TRUE(WaitUntil([&] { return agent->Validated(); }, 20000));
    ASSERT_TRUE(WaitForMessage(QStringLiteral("!gvAppStatusEvent")));
    Service.ClearPackets();
    // Read before the drop, so the measured time can't come out shorter than the agent's real
    // wait. The unsigned subtraction below stays right even if the 32-bit counter wraps in
    // between.
    const uint32_t dropped = GetTickCount32();
    Service.DropConnections();
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("Disconnected from Monitor Service")));
    // The count includes connections that have ended, so the dropped one and its successor make 2.
    ASSERT_TRUE(WaitUntil([&] { return Service.ConnectionCount() == 2; }, 20000));
    EXPECT_GE(GetTickCount32() - dropped, uint32_t(TMonitorAgent::ReconnectIntervalMs));
    ASSERT_TRUE(WaitUntil([&] { return agent->Validated(); }, 20000));
    agent->AddAlert(QStringLiteral("gvEnd"));
    ASSERT_TRUE(WaitForMessage(QStringLiteral("!gvEnd")));
    // The end marker is taken off, and the rest is sorted because the order of the resent statuses
    // is not part of this check. The list has each current status once and no gvAppStatusEvent, so
    // alerts from before the drop are not repeated.
    QStringList statuses = Messages();
    statuses.removeLast();
    statuses.sort();
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(statuses,
        (QStringList { "gvAppFilename=" + file, "gvAppName=" + Title,
            QStringLiteral("gvAppProcessId=%1").arg(QCoreApplication::applicationPid()), "gvAppStatus=1",
            "gvAppSupplier=Kestrova", "gvAppVersion=v" + VersionText() }));
}

// Both services listen, one on the port from the setting and one on the port from the argument, so
// a wrong choice shows up as a connection to the other one.
TEST_F(MonitorAgentTest, MonitorPortArgumentIsUsedWithoutTheSetting)
{
    MonitorTestService fromSetting { Secret };
    ASSERT_TRUE(fromSetting.Listen());
    ASSERT_TRUE(Service.Listen());
    SetServerPortSetting(QString::number(fromSetting.Port()));
    {
        auto agent = StartAgent({ PortArgument(Service), QuietHeartbeat });
        ASSERT_TRUE(WaitUntil([&] { return agent->Validated(); }, 20000));
        EXPECT_EQ(agent->ServerPort(), Service.Port());
    }
    EXPECT_EQ(fromSetting.ConnectionCount(), 0);
    auto agent = StartAgent({ QuietHeartbeat });
    ASSERT_TRUE(WaitUntil([&] { return agent->Validated(); }, 20000));
    EXPECT_EQ(agent->ServerPort(), fromSetting.Port());
    // Still 1 from the first agent: the second, without a port argument, went to the service named
    // in the setting.
    EXPECT_EQ(Service.ConnectionCount(), 1);
}

TEST_F(MonitorAgentTest, ShortHeartbeatIsSeenAtTheService)
{
    ASSERT_TRUE(Service.Listen());
    auto agent = StartAgent({ PortArgument(Service), QStringLiteral("monitorheartbeat:200") });
    ASSERT_TRUE(
        WaitUntil([&] { return Service.StatusValues(QStringLiteral("gvAppHeartbeat")).size() >= 3; }, 20000));
    const QStringList beats = Service.StatusValues(QStringLiteral("gvAppHeartbeat"));
    // The values must rise strictly. Equal ones in a row would be held back as unchanged statuses,
    // and the service would see no further beat.
    for (int i = 1; i < beats.size(); ++i)
        EXPECT_GT(beats[i].toInt(), beats[i - 1].toInt());
}

TEST_F(MonitorAgentTest, ExceptionsCloserThanHalfASecondAreReportedLater)
{
    ASSERT_TRUE(Service.Listen());
    auto agent = StartAgent({ PortArgument(Service), QStringLiteral("MONITORHEARTBEAT:200") });
    ASSERT_TRUE(WaitUntil([&] { return agent->Validated(); }, 20000));
    // The two calls follow each other directly, well within half a second. The second must be
    // delayed, not dropped or merged with the first.
    agent->OnExceptionEvent(QStringLiteral("first"));
    agent->OnExceptionEvent(QStringLiteral("second"));
    ASSERT_TRUE(WaitUntil(
        [&] { return Service.StatusValues(QStringLiteral("gvAppLastException")).size() == 2; }, 20000));
    EXPECT_EQ(
        Service.StatusValues(QStringLiteral("gvAppLastException")), (QStringList { "first", "second" }));
    // Needs a wait of its own, since the alert for the second exception may still be on its way
    // when its status has arrived.
    EXPECT_TRUE(WaitUntil([&] { return Messages().count(QStringLiteral("!gvAppExceptionEvent")) == 2; }));
}

// Supplies only the two identifiers that registration compares; the state methods return neutral
// values.
class TestWatchdog : public TMonitorWatchdogBase {
public:
    TestWatchdog(const QString& Trap, const QString& State)
    {
        TrapIdentifier = Trap;
        StateIdentifier = State;
    }
    int GetState() override { return 0; }
    QString GetStateDetails() override { return QString(); }
};

// The trap identifier decides whether a watchdog is a duplicate, and the state identifier takes
// over when the trap is empty. So "trapA" is refused a second time although its state differs, and
// "s3" is refused because neither watchdog has a trap.
TEST_F(MonitorAgentTest, WatchdogsAreRegisteredOncePerTrapOrState)
{
    // Init is not called: registering needs neither a login nor a connection.
    TMonitorAgent agent({ QStringLiteral("gvTallis") });
    TestWatchdog first(QStringLiteral("trapA"), QStringLiteral("s1")),
        sameTrap(QStringLiteral("trapA"), QStringLiteral("s2"));
    TestWatchdog stateOnly(QString(), QStringLiteral("s3")), sameState(QString(), QStringLiteral("s3"));
    EXPECT_TRUE(agent.RegisterWatchdog(&first));
    EXPECT_EQ(first.Agent, &agent);
    EXPECT_FALSE(agent.RegisterWatchdog(&sameTrap));
    EXPECT_TRUE(agent.RegisterWatchdog(&stateOnly));
    EXPECT_FALSE(agent.RegisterWatchdog(&sameState));
    EXPECT_TRUE(
        Log.WaitForLine(QStringLiteral("Watchdog already registerd for trap: \"trapA\", state: \"s2\".")));
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("Watchdog already registerd for trap: \"\", state: \"s3\".")));
    EXPECT_TRUE(agent.DeregisterWatchdog(&first));
    EXPECT_FALSE(agent.DeregisterWatchdog(&first));
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("No watchdog registered for \"trapA\".")));
    // Deregistering the first watchdog frees its trap, so the one refused above is now accepted.
    EXPECT_TRUE(agent.RegisterWatchdog(&sameTrap));
}

} // namespace
