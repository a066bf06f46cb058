// The events socket: what it reports, the change counter across a reconnect, and who may open it.
#include "tests/control/ControlTestSupport.h"

#include <QJsonArray>

using namespace controltest;

// Drives the events socket with real clients against the fixture's server. The first test changes
// a playlist, by HTTP requests and then directly, and follows the counter of the messages; the
// last counter seen is handed to a second client, which must receive what happened in between. The
// second test opens sockets with different origins and tokens and looks at which stay connected.
class ControlEvents : public ControlFixture { };

TEST_F(ControlEvents, ChangesArriveWithTheCounterAndAReconnectGetsWhatItMissed)
{
    TPlaylist* show = MakePlaylist(LowerThird, { "a", "b" });
    auto events = std::make_unique<TEventsClient>(Port(), Token);
    const QJsonObject hello = events->WaitFor("hello");
    ASSERT_FALSE(hello.isEmpty());

    THttpClient client(Port());
    ASSERT_EQ(client.Send("POST", SourcePath(*show, "/play"), Token).Status, 200);
    const QJsonObject onAir = events->WaitFor("onair");
    EXPECT_EQ(onAir.value("item").toString(), "a");
    EXPECT_EQ(onAir.value("scene").toString(), "LowerThird");
    EXPECT_EQ(onAir.value("takenBy").toString(), "control API");
    ASSERT_EQ(client.Send("POST", SourcePath(*show, "/items/b/reject"), Token).Status, 200);
    const QJsonObject decision = events->WaitFor("decision");
    EXPECT_EQ(decision.value("decision").toString(), "reject");
    const QJsonObject changed = events->WaitFor("item.changed");
    EXPECT_FALSE(changed.isEmpty());
    qint64 last = 0;
    // The first message is the hello, which carries the starting counter. With a hello at 7 the
    // events must read 8, 9, 10; last is 0 only before the first of them.
    for (const QJsonObject& message : events->Messages.mid(1)) {
        EXPECT_EQ(message.value("counter").toInteger(),
            last == 0 ? hello.value("counter").toInteger() + 1 : last + 1)
            << "each event counts one up";
        last = message.value("counter").toInteger();
    }

    // Gone for a while: items come and go meanwhile.
    events.reset();
    // No client is connected during these two changes, so the next one can learn of them only by
    // replay.
    show->Add(MakeItem("c"));
    ASSERT_TRUE(show->Remove(show->ByID("b")));
    TEventsClient again(Port(), Token, last);
    ASSERT_FALSE(again.WaitFor("item.removed").isEmpty());
    const QStringList missed = again.Types();
    EXPECT_EQ(missed.first(), "hello");
    EXPECT_TRUE(missed.contains("item.added"));
    EXPECT_LT(missed.indexOf("item.added"), missed.indexOf("item.removed")) << "in the order they happened";
    // The replay starts right after the counter given: neither a repeat of the last event seen nor
    // a gap.
    EXPECT_EQ(again.Messages[1].value("counter").toInteger(), last + 1);
    EXPECT_EQ(again.WaitFor("item.added").value("item").toObject().value("id").toString(), "c");

    // A counter the journal cannot serve (another run of the program) asks the client to read afresh.
    TEventsClient lost(Port(), Token, last + 1000);
    EXPECT_FALSE(lost.WaitFor("resync").isEmpty());
}

TEST_F(ControlEvents, ABrowserAuthenticatesByMessageAndOnlyThePagesOriginMayConnect)
{
    // The port is picked at run time, so the page's own origin has to be built from it.
    const QByteArray ownOrigin = QStringLiteral("http://127.0.0.1:%1").arg(Port()).toLatin1();
    TEventsClient browser(Port(), {}, -1, ownOrigin);
    ASSERT_TRUE(
        gvtest::WaitUntil([&browser] { return browser.Socket.state() == QAbstractSocket::ConnectedState; }));
    // Silence has no event to wait for, so the test lets some time pass before it looks.
    gvtest::SpinFor(200);
    EXPECT_TRUE(browser.Messages.isEmpty()) << "nothing before the token";
    browser.Socket.sendTextMessage(
        QStringLiteral("{\"type\":\"auth\",\"token\":\"%1\"}").arg(QString::fromLatin1(Token)));
    EXPECT_FALSE(browser.WaitFor("hello").isEmpty());

    TEventsClient guesser(Port(), {}, -1, ownOrigin);
    ASSERT_TRUE(
        gvtest::WaitUntil([&guesser] { return guesser.Socket.state() == QAbstractSocket::ConnectedState; }));
    guesser.Socket.sendTextMessage(QStringLiteral("{\"type\":\"auth\",\"token\":\"guess\"}"));
    EXPECT_TRUE(gvtest::WaitUntil(
        [&guesser] { return guesser.Socket.state() == QAbstractSocket::UnconnectedState; }));
    // The close code tells a refusal by the server from a connection that merely dropped.
    EXPECT_EQ(guesser.Socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    // The token is right here, so only the origin can be the reason for the refusal.
    TEventsClient elsewhere(Port(), Token, -1, "http://evil.example");
    EXPECT_TRUE(gvtest::WaitUntil(
        [&elsewhere] { return elsewhere.Socket.error() != QAbstractSocket::UnknownSocketError; }));
    EXPECT_NE(elsewhere.Socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(elsewhere.Messages.isEmpty());
    // Only the first browser still counts.
    EXPECT_EQ(Control->EventClientCount(), 1);
}
