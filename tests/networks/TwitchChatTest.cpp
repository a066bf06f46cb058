// The Twitch chat feed against a local IRC server over TLS whose certificate comes from a test
// authority, with lines shaped as the Twitch IRC documentation shows them.
#include "networks/Twitch/IrcMessage.h"
#include "networks/Twitch/TTwitchConnection.h"
#include "networks/Twitch/TTwitchSource.h"
#include "tests/networks/TestIrcServer.h"
#include "tests/support/LogCapture.h"

#include "tests/support/TestHost.h"

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;
using gvtest::WaitUntil;

namespace {

const QByteArray Tags = "@badge-info=;badges=broadcaster/1;color=#0000FF;emotes=;first-msg=0;flags=;mod=0;"
                        "room-id=713936733;subscriber=0;turbo=0;user-type=";

QByteArray Privmsg(const QByteArray& Id, const QByteArray& Login, const QByteArray& DisplayName,
    const QByteArray& Text, const QByteArray& SentMs = "1642786203573")
{
    return Tags + ";display-name=" + DisplayName + ";id=" + Id + ";tmi-sent-ts=" + SentMs + ";user-id=71393"
        + " :" + Login + "!" + Login + "@" + Login + ".tmi.twitch.tv PRIVMSG #dallas :" + Text;
}

struct TTwitch {
    TestIrcServer Server;
    std::unique_ptr<TLiveDataSource> Source = MakeNetworkSource("TWCH");
    TTwitchSource* Plugin = dynamic_cast<TTwitchSource*>(Source->Source.get());

    explicit TTwitch(bool TrustTestAuthority = true, bool WebSocket = false)
        : Server(WebSocket)
    {
        Source->SetName(QStringLiteral("Twitch Chat"));
        Plugin->Config().SetURL(Server.Address());
        Plugin->SetSetting(QStringLiteral("channel"), QStringLiteral("#Dallas"));
        if (TrustTestAuthority)
            Plugin->SetSetting(QStringLiteral("cacert"), QStringLiteral(GV_NETWORK_FIXTURES "/tls-ca.pem"));
    }
    ~TTwitch() { Plugin->Disconnect(); }
    bool Joined(int Count = 1)
    {
        return WaitUntil([&] { return Server.Joins() >= Count; });
    }
    bool Shows(const QStringList& ExpectedIds)
    {
        return WaitUntil([&] { return Ids(*Source) == ExpectedIds; });
    }
};

bool SupportsTls()
{
    return QSslSocket::supportsSsl();
}

} // namespace

TEST(IrcLine, ReadsTagsWithEveryEscapePrefixCommandAndParameters)
{
    TIrcMessage message;
    ASSERT_TRUE(
        ParseIrcLine("@a=one\\stwo;b=semi\\:colon;c=back\\\\slash;d=cr\\rlf\\n;e=drop\\x;f=end\\;g;h= "
                     ":nick!user@host PRIVMSG #chan :hello :world  \r\n",
            message));
    EXPECT_EQ(message.Tag("a"), QStringLiteral("one two"));
    EXPECT_EQ(message.Tag("b"), QStringLiteral("semi;colon"));
    EXPECT_EQ(message.Tag("c"), QStringLiteral("back\\slash"));
    EXPECT_EQ(message.Tag("d"), QStringLiteral("cr\rlf\n"));
    EXPECT_EQ(message.Tag("e"), QStringLiteral("dropx"));
    EXPECT_EQ(message.Tag("f"), QStringLiteral("end"));
    EXPECT_TRUE(message.Tags.contains("g"));
    EXPECT_EQ(message.Tag("h"), QString());
    EXPECT_EQ(message.Prefix, QStringLiteral("nick!user@host"));
    EXPECT_EQ(message.Nick(), QStringLiteral("nick"));
    EXPECT_EQ(message.Command, QStringLiteral("PRIVMSG"));
    EXPECT_EQ(message.Params, (QStringList { "#chan", "hello :world  " }));

    ASSERT_TRUE(ParseIrcLine("PING :tmi.twitch.tv", message));
    EXPECT_EQ(message.Command, QStringLiteral("PING"));
    EXPECT_EQ(message.Params, QStringList { "tmi.twitch.tv" });
    ASSERT_TRUE(ParseIrcLine(":tmi.twitch.tv CLEARCHAT #dallas", message));
    EXPECT_EQ(message.Params, QStringList { "#dallas" });
    // The command keeps its case as sent; comparing it ignores case.
    ASSERT_TRUE(ParseIrcLine(":nick!user@host foo #chan", message));
    EXPECT_EQ(message.Command, QStringLiteral("foo"));
    EXPECT_TRUE(message.Is(u"FOO"));
    EXPECT_FALSE(message.Is(u"FOOD"));
    ASSERT_TRUE(ParseIrcLine("ping :tmi.twitch.tv", message));
    EXPECT_TRUE(message.Is(u"PING"));
    for (const char* empty : { "", "\r\n", "@a=b", ":prefix.only", "   " })
        EXPECT_FALSE(ParseIrcLine(empty, message)) << empty;
}

// Data sources need the program's host.
class TwitchChat : public gvtest::THostTest { };

TEST_F(TwitchChat, JoinsAnonymouslyReadsMessagesAnswersPingAndTakesRemovalsAway)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    TTwitch chat;
    chat.Source->RefreshData();
    ASSERT_TRUE(chat.Joined());
    const QList<QByteArray> handshake = chat.Server.Lines();
    ASSERT_EQ(handshake.size(), 3);
    EXPECT_EQ(handshake[0], QByteArray("CAP REQ :twitch.tv/tags twitch.tv/commands"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^NICK justinfan\\d+$"))
                    .match(QString::fromLatin1(handshake[1]))
                    .hasMatch())
        << handshake[1].toStdString();
    EXPECT_EQ(handshake[2], QByteArray("JOIN #dallas"));

    chat.Server.Send(
        Privmsg("885196de-cb67-427a-baa8-82f9b0fcd05f", "lovingt3s", "lovingt3s", "HeyGuys <3 PartyTime"));
    chat.Server.Send(Privmsg("eb24e920-8065-492a-8aea-266a00fc5126", "ronni", "Ron\\sNi\\:\\\\o/",
        "\x01"
        "ACTION waves\x01"));
    chat.Server.Send(Privmsg("c1e2a3b4-0000-4000-8000-000000000003", "ronni", "", "second from ronni"));
    chat.Server.Send(Privmsg("c1e2a3b4-0000-4000-8000-000000000004", "dallas", "Dallas", "on air soon"));
    ASSERT_TRUE(chat.Shows({ "885196de-cb67-427a-baa8-82f9b0fcd05f", "eb24e920-8065-492a-8aea-266a00fc5126",
        "c1e2a3b4-0000-4000-8000-000000000003", "c1e2a3b4-0000-4000-8000-000000000004" }));
    EXPECT_EQ(Describe(*chat.Source->ByID("885196de-cb67-427a-baa8-82f9b0fcd05f")),
        QStringLiteral(
            "885196de-cb67-427a-baa8-82f9b0fcd05f | authorid=lovingt3s; name=lovingt3s; "
            "posted=2022-01-21T17:30:03Z; screenname=@lovingt3s; source=Twitch; text=HeyGuys <3 PartyTime"));
    EXPECT_EQ(Describe(*chat.Source->ByID("eb24e920-8065-492a-8aea-266a00fc5126")),
        QStringLiteral("eb24e920-8065-492a-8aea-266a00fc5126 | authorid=ronni; name=Ron Ni;\\o/; "
                       "posted=2022-01-21T17:30:03Z; screenname=@ronni; source=Twitch; text=waves"))
        << "an ACTION shows as its text; the display name's escapes are resolved";
    EXPECT_EQ(chat.Source->ByID("c1e2a3b4-0000-4000-8000-000000000003")->GetFieldValue(fnName),
        QStringLiteral("ronni"))
        << "without a display name the login";

    chat.Server.Send("PING :tmi.twitch.tv");
    EXPECT_TRUE(WaitUntil([&] { return chat.Server.Lines().contains("PONG :tmi.twitch.tv"); }));

    chat.Server.Send("@login=lovingt3s;room-id=;target-msg-id=885196de-cb67-427a-baa8-82f9b0fcd05f;"
                     "tmi-sent-ts=1642720582342 :tmi.twitch.tv CLEARMSG #dallas :HeyGuys <3 PartyTime");
    ASSERT_TRUE(chat.Shows({ "eb24e920-8065-492a-8aea-266a00fc5126", "c1e2a3b4-0000-4000-8000-000000000003",
        "c1e2a3b4-0000-4000-8000-000000000004" }));
    chat.Server.Send("@ban-duration=350;room-id=12345678;target-user-id=87654321;tmi-sent-ts=1642715756806 "
                     ":tmi.twitch.tv CLEARCHAT #dallas :ronni");
    ASSERT_TRUE(chat.Shows({ "c1e2a3b4-0000-4000-8000-000000000004" }));

    // A clear of the whole chat takes everything but the item on air, which is floated.
    TContentItem* onAir = chat.Source->ByID("c1e2a3b4-0000-4000-8000-000000000004");
    onAir->SetStatus(csOnAir);
    chat.Server.Send(Privmsg("c1e2a3b4-0000-4000-8000-000000000005", "lovingt3s", "lovingt3s", "one more"));
    ASSERT_TRUE(
        chat.Shows({ "c1e2a3b4-0000-4000-8000-000000000004", "c1e2a3b4-0000-4000-8000-000000000005" }));
    chat.Server.Send("@room-id=12345678;tmi-sent-ts=1642715695392 :tmi.twitch.tv CLEARCHAT #dallas");
    ASSERT_TRUE(chat.Shows({ "c1e2a3b4-0000-4000-8000-000000000004" }));
    EXPECT_TRUE(onAir->Floated());
    EXPECT_EQ(chat.Source->NextItem(), nullptr);
    onAir->SetStatus(csIdle);
    EXPECT_TRUE(chat.Shows({}));
}

TEST_F(TwitchChat, RemovalsCatchMessagesStillWaitingForTheirBatch)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    TTwitch chat;
    chat.Source->RefreshData();
    ASSERT_TRUE(chat.Joined());
    // Sent in one write: the messages and their removals reach the source in the same batch.
    QByteArray burst;
    for (int i = 0; i < 50; ++i)
        burst += Privmsg("burst-" + QByteArray::number(i), i % 2 ? "troll" : "fan", "",
                     "message " + QByteArray::number(i))
            + "\r\n";
    burst += "@login=fan;target-msg-id=burst-0 :tmi.twitch.tv CLEARMSG #dallas :message 0\r\n";
    burst += ":tmi.twitch.tv CLEARCHAT #dallas :troll\r\n";
    burst += Privmsg("after-ban", "troll", "", "back again");
    // A late copy of a deleted message stays out too.
    burst += "\r\n" + Privmsg("burst-0", "fan", "", "message 0");
    chat.Server.Send(burst);
    QStringList expected;
    for (int i = 2; i < 50; i += 2)
        expected << QStringLiteral("burst-%1").arg(i);
    expected << QStringLiteral("after-ban");
    EXPECT_TRUE(chat.Shows(expected)) << Ids(*chat.Source).join(' ').toStdString();
}

TEST_F(TwitchChat, PausedIntakeDropsAndCountsMessagesButStillRemoves)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    TTwitch chat;
    chat.Source->RefreshData();
    ASSERT_TRUE(chat.Joined());
    chat.Server.Send(Privmsg("kept", "fan", "", "before the pause"));
    ASSERT_TRUE(chat.Shows({ "kept" }));
    QWidget* pane = chat.Plugin->GetCustomPane();
    auto* pause = pane->findChild<QCheckBox*>(QStringLiteral("cbPauseIntake"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->text(), QStringLiteral("Pause intake"));
    pause->click();
    ASSERT_TRUE(chat.Plugin->IntakePaused());
    for (int i = 0; i < 3; ++i)
        chat.Server.Send(Privmsg("paused-" + QByteArray::number(i), "fan", "", "while paused"));
    chat.Server.Send("@login=fan;target-msg-id=kept :tmi.twitch.tv CLEARMSG #dallas :before the pause");
    ASSERT_TRUE(chat.Shows({}));
    EXPECT_TRUE(WaitUntil([&] { return chat.Plugin->DroppedWhilePaused() == 3; }));
    EXPECT_TRUE(WaitUntil([&] {
        return chat.Plugin->Health().AnswerNotes() == QLatin1String("intake paused, 3 messages dropped");
    })) << chat.Plugin->Health().AnswerNotes().toStdString();
    EXPECT_EQ(pane->findChild<QLabel*>(QStringLiteral("lblDropped"))->text(),
        QStringLiteral("While paused: 3 messages dropped"));
    EXPECT_TRUE(chat.Plugin->Connected()) << "paused, not disconnected";
    pause->click();
    chat.Server.Send(Privmsg("resumed", "fan", "", "after the pause"));
    EXPECT_TRUE(chat.Shows({ "resumed" }));
}

TEST_F(TwitchChat, FollowsReconnectAndComesBackAfterALossWithGrowingWaits)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    TTwitch chat;
    chat.Source->RefreshData();
    ASSERT_TRUE(chat.Joined(1));
    chat.Server.Send(":tmi.twitch.tv RECONNECT");
    ASSERT_TRUE(chat.Joined(2));
    EXPECT_GE(chat.Server.Accepted()[1] - chat.Server.Accepted()[0], TTwitchConnection::MinConnectGapMs - 100)
        << "a connection just made is not made again at once";

    // Lost connections: the waits grow from 1 s, doubling.
    chat.Server.SetDropOnAccept(true);
    chat.Server.Drop();
    ASSERT_TRUE(WaitUntil([&] { return chat.Server.Accepted().size() >= 4; }, 20000));
    const QList<qint64> at = chat.Server.Accepted();
    EXPECT_GE(at[2] - at[1], 900);
    EXPECT_GE(at[3] - at[2], 1800);
    EXPECT_TRUE(WaitUntil([&] { return chat.Plugin->Health().LastFailureKind() != ffNone; }));

    // Back to normal: the channel is joined again and messages flow.
    chat.Server.SetDropOnAccept(false);
    ASSERT_TRUE(chat.Joined(3));
    chat.Server.Send(Privmsg("after-loss", "fan", "", "still here"));
    EXPECT_TRUE(chat.Shows({ "after-loss" }));
    EXPECT_EQ(chat.Plugin->Health().LastFailureKind(), ffNone);
}

TEST_F(TwitchChat, AServerOutsideTheTrustedAuthoritiesIsRefused)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    LogCapture log;
    TTwitch chat(false);
    chat.Source->RefreshData();
    ASSERT_TRUE(WaitUntil([&] { return chat.Plugin->Health().LastFailureKind() != ffNone; }));
    EXPECT_TRUE(chat.Plugin->Health().LastError().contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << chat.Plugin->Health().LastError().toStdString();
    gvtest::SpinFor(200);
    EXPECT_TRUE(chat.Server.Lines().isEmpty()) << "nothing is sent to an unverified server";
}

TEST_F(TwitchChat, AnOAuthTokenLogsInAsTheLoginAndStaysOutOfTheLog)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    LogCapture log;
    TTwitch chat;
    chat.Plugin->SetSetting(QStringLiteral("login"), QStringLiteral("GvBot"));
    chat.Plugin->SetSecret(QStringLiteral("token"), QStringLiteral("oauth:s3cr3tt0k3n"));
    chat.Source->RefreshData();
    ASSERT_TRUE(chat.Joined());
    EXPECT_EQ(chat.Server.Lines().mid(0, 4),
        (QList<QByteArray> { "CAP REQ :twitch.tv/tags twitch.tv/commands", "PASS oauth:s3cr3tt0k3n",
            "NICK gvbot", "JOIN #dallas" }));
    chat.Server.Send(":tmi.twitch.tv NOTICE * :Login authentication failed");
    ASSERT_TRUE(WaitUntil([&] { return chat.Plugin->Health().LastFailureKind() != ffNone; }));
    EXPECT_TRUE(chat.Plugin->Health().LastError().contains(QLatin1String("Login authentication failed")));
    EXPECT_TRUE(log.LinesContaining(QStringLiteral("s3cr3tt0k3n")).empty());
}

TEST_F(TwitchChat, TheWebSocketEndpointCarriesTheSameChat)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    TTwitch chat(true, true);
    chat.Source->RefreshData();
    ASSERT_TRUE(chat.Joined());
    EXPECT_EQ(
        chat.Server.Lines().mid(0, 1), QList<QByteArray> { "CAP REQ :twitch.tv/tags twitch.tv/commands" });
    chat.Server.Send(Privmsg("ws-1", "fan", "Fan", "over the web port") + "\r\n"
        + Privmsg("ws-2", "fan", "Fan", "two in one frame"));
    ASSERT_TRUE(chat.Shows({ "ws-1", "ws-2" }));
    chat.Server.Send("PING :tmi.twitch.tv");
    EXPECT_TRUE(WaitUntil([&] { return chat.Server.Lines().contains("PONG :tmi.twitch.tv"); }));
    chat.Server.Send("@login=fan;target-msg-id=ws-1 :tmi.twitch.tv CLEARMSG #dallas :over the web port");
    EXPECT_TRUE(chat.Shows({ "ws-2" }));
    chat.Server.Drop();
    EXPECT_TRUE(chat.Joined(2)) << "a lost WebSocket connects again too";
}

namespace {

// A hostile chat server: how it behaves, and what the connection must do about it.
struct THostileServer {
    const char* Name;
    std::function<void(TestIrcServer&)> Behave;
    // The health line's last error says what happens.
    const char* Says;
    // Connects seen before the waits are checked.
    int Connects;
};

const THostileServer HostileServers[] = {
    { "ReconnectAfterEveryJoin",
        [](TestIrcServer& Server) { Server.SetAfterJoin(":tmi.twitch.tv RECONNECT"); },
        "the server asked to reconnect; connecting again in", 4 },
    { "OverLongLine",
        [](TestIrcServer& Server) {
            Server.SetAfterJoin(":tmi.twitch.tv NOTICE #dallas :" + QByteArray(100000, 'a'));
        },
        "the server sent a line longer than 65536 bytes; connecting again in", 4 },
    { "SilentAfterTheHandshake", [](TestIrcServer& Server) { Server.SetSilent(true); },
        "the server did not let the login join the channel within 10 s", 2 },
};

class HostileChatServer : public TwitchChat, public testing::WithParamInterface<int> { };

} // namespace

// Each connect waits at least the minimum gap, and a server that never lets a connection stay up
// makes the waits grow.
TEST_P(HostileChatServer, ConnectsAreSpacedTheWaitsGrowAndTheHealthLineSaysWhy)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    const THostileServer& hostile = HostileServers[GetParam()];
    TTwitch chat;
    hostile.Behave(chat.Server);
    chat.Source->RefreshData();
    ASSERT_TRUE(WaitUntil([&] { return chat.Server.Accepted().size() >= hostile.Connects; }, 90000));
    const QList<qint64> at = chat.Server.Accepted();
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], TTwitchConnection::MinConnectGapMs - 100) << "connect " << i;
    if (hostile.Connects >= 4) {
        EXPECT_GE(at[3] - at[2], 2 * TTwitchConnection::MinConnectGapMs - 100) << "the wait did not grow";
    }
    EXPECT_TRUE(WaitUntil([&] { return chat.Plugin->Health().LastError().contains(hostile.Says); }))
        << chat.Plugin->Health().LastError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, HostileChatServer, testing::Range(0, int(std::size(HostileServers))),
    [](const testing::TestParamInfo<int>& Info) { return std::string(HostileServers[Info.param].Name); });

// A server that accepts the connection and never starts TLS.
TEST_F(TwitchChat, AServerThatNeverFinishesTheHandshakeIsLeftAfterTheDeadline)
{
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = mute.nextPendingConnection())
            held << socket;
    });
    std::unique_ptr<TLiveDataSource> source = MakeNetworkSource("TWCH");
    auto* plugin = dynamic_cast<TTwitchSource*>(source->Source.get());
    plugin->Config().SetURL(QStringLiteral("127.0.0.1:%1").arg(mute.serverPort()));
    plugin->SetSetting(QStringLiteral("channel"), QStringLiteral("#dallas"));
    source->RefreshData();
    EXPECT_TRUE(WaitUntil(
        [&] { return plugin->Health().LastError().contains("the TLS handshake did not finish within 10 s"); },
        30000))
        << plugin->Health().LastError().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return held.size() >= 2; }, 30000)) << "no second attempt";
    plugin->Disconnect();
}

// 20 MB of messages as fast as TLS carries them into a source keeping 50: what waits for a batch
// stays within Max Items, the oldest go first and are counted in the health line, and the chat
// goes on after it.
TEST_F(TwitchChat, AFloodIsBoundedByMaxItemsCountedAndTheChatGoesOn)
{
    if (!SupportsTls())
        GTEST_SKIP() << "no TLS backend";
    TTwitch chat;
    chat.Source->Config().MaxItems = 50;
    chat.Source->RefreshData();
    ASSERT_TRUE(chat.Joined());
    constexpr qint64 FloodBytes = 20 * 1024 * 1024;
    const QByteArray text(160, 'w');
    chat.Server.Flood(FloodBytes,
        [&](qint64 Index) { return Privmsg("flood-" + QByteArray::number(Index), "fan", "", text); });
    int mostWaiting = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            mostWaiting = std::max(mostWaiting, chat.Plugin->Waiting());
            return chat.Server.FloodSent() >= FloodBytes - 1024 && chat.Plugin->Waiting() == 0
                && chat.Plugin->DroppedInFlood() > 0;
        },
        180000));
    // Removals ride in the same queue, so a few more than the messages may wait.
    EXPECT_LE(mostWaiting, 50 + TTwitchConnection::LinesPerDelivery);
    EXPECT_LE(chat.Source->Count(), 50);
    EXPECT_TRUE(WaitUntil([&] {
        return chat.Plugin->Health().AnswerNotes().contains(
            QStringLiteral("chat flood: %1 messages dropped").arg(chat.Plugin->DroppedInFlood()));
    })) << chat.Plugin->Health().AnswerNotes().toStdString();
    chat.Server.Send(Privmsg("after-flood", "fan", "", "still here"));
    EXPECT_TRUE(WaitUntil([&] { return chat.Source->ByID("after-flood") != nullptr; }));
}
