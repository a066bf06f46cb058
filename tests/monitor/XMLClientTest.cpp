#include "foundation/AppFolder.h"
#include "monitor/TXMLClient.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MonitorTestService.h"
#include "tests/support/WaitUntil.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using gvtest::MonitorTestService;
using gvtest::WaitUntil;

namespace {

QByteArray LE32(qint32 Value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(Value, bytes.data());
    return bytes;
}

// A stream whose destruction is observable: proves that a packet was freed.
std::unique_ptr<QBuffer> TrackedStream(const QByteArray& Bytes, std::atomic<int>& Destroyed)
{
    auto stream = std::make_unique<QBuffer>();
    stream->setData(Bytes);
    stream->open(QIODevice::ReadOnly);
    QObject::connect(stream.get(), &QObject::destroyed, [&Destroyed] { ++Destroyed; });
    return stream;
}

class XMLClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Service.SetSilent(true);
        ASSERT_TRUE(Service.Listen());
        Client.SetOnPacket([this](TXMLClient*, TXMLPacket* Packet, TXMLPacket*&) {
            std::lock_guard guard(Lock);
            Received.push_back(Packet->PacketType() + QLatin1Char('/') + Packet->PacketSubType());
        });
    }

    void ConnectClient()
    {
        ASSERT_TRUE(Client.ConnectTo(QStringLiteral("127.0.0.1"), Service.Port()));
        ASSERT_TRUE(WaitUntil([&] { return Service.OpenConnections() == 1; }));
    }

    QStringList ReceivedNow()
    {
        std::lock_guard guard(Lock);
        return QStringList(Received.begin(), Received.end());
    }

    bool WaitForReceived(int Count)
    {
        return WaitUntil([&] { return ReceivedNow().size() >= Count; });
    }

    // Declared in this order so that the client closes before the service and the log go.
    LogCapture Log;
    MonitorTestService Service { QStringLiteral("secret") };
    TXMLClient Client;
    std::mutex Lock;
    // Not a QStringList: its shared block would be handed between threads.
    std::vector<QString> Received;
};

TEST_F(XMLClientTest, NoopFrameIsHeaderAndDocumentByteForByte)
{
    ConnectClient();
    qint32 total = 0;
    ASSERT_TRUE(Client.SendPacket(
        TXMLClient::CreatePacket(QStringLiteral("noop")), nullptr, 0, QString(), 10000, &total));
    const QByteArray expected = QByteArray("\x1d\0\0\0"
                                           "\x15\0\0\0"
                                           "\0\0\0\0",
                                    12)
        + "<packet type=\"noop\"/>";
    EXPECT_EQ(total, 29);
    ASSERT_TRUE(WaitUntil([&] { return Service.Packets().size() == 1; }));
    EXPECT_EQ(Service.Packets()[0].Frame, expected);
}

TEST_F(XMLClientTest, FrameCarriesChildrenStreamsAndStreamedPayload)
{
    ConnectClient();
    std::atomic<int> destroyed { 0 };
    TXMLPacket* packet = TXMLClient::CreatePacket(QStringLiteral("data"), true);
    packet->Data().WriteElement(QStringLiteral("a"), QStringLiteral("x<y"));
    auto first = TrackedStream("0123456789", destroyed);
    first->seek(4); // sent from its position, which is kept
    QBuffer* firstStream = first.get();
    packet->AddStream(std::move(first));
    packet->AddStream(TrackedStream("xyz", destroyed));
    QBuffer payload;
    payload.setData(QByteArray(150000, 'p'));
    payload.open(QIODevice::ReadOnly);
    QList<qint64> progress;
    packet->SetStreamingStream(&payload, [&](qint64 Done, qint64) { progress << Done; });
    packet->SetFreeAfterSend(false);

    qint32 total = 0;
    ASSERT_TRUE(Client.SendPacket(packet, nullptr, 0, QString(), 10000, &total));
    EXPECT_EQ(firstStream->pos(), 4);
    EXPECT_EQ(packet->StreamingStream(), nullptr);
    EXPECT_EQ(progress, (QList<qint64> { 65536, 131072, 150000 }));
    delete packet;
    EXPECT_EQ(destroyed, 2);

    ASSERT_TRUE(WaitUntil([&] { return Service.Packets().size() == 1; }));
    const gvtest::RecordedPacket& got = Service.Packets()[0];
    const QByteArray xml = "<packet type=\"data\" subtype=\"1\" sc=\"1\">\r\n<a>x&lt;y</a>\r\n</packet>";
    EXPECT_EQ(got.Xml, xml);
    EXPECT_EQ(total, 8 + xml.size() + (4 + 6) + (4 + 3) + 8);
    EXPECT_EQ(got.Streams, (QList<QByteArray> { "456789", "xyz" }));
    EXPECT_EQ(got.Payload, QByteArray(150000, 'p'));
}

TEST_F(XMLClientTest, TwoFramesInOneReadAreBothDispatchedInOrder)
{
    ConnectClient();
    Service.SendRaw(MonitorTestService::Frame("<packet type=\"one\"/>")
        + MonitorTestService::Frame("<packet type=\"two\" subtype=\"s\"/>"));
    ASSERT_TRUE(WaitForReceived(2));
    EXPECT_EQ(ReceivedNow(), (QStringList { "one/", "two/s" }));
}

TEST_F(XMLClientTest, FrameSplitOverSeveralReadsIsDispatchedOnceComplete)
{
    ConnectClient();
    const QByteArray frame = MonitorTestService::Frame("<packet type=\"split\">\r\n<v>1</v>\r\n</packet>");
    for (const QByteArray& part : { frame.left(2), frame.mid(2, 15), frame.mid(17, 10) }) {
        Service.SendRaw(part);
        gvtest::SpinFor(150);
        EXPECT_TRUE(ReceivedNow().isEmpty());
    }
    Service.SendRaw(frame.mid(27));
    ASSERT_TRUE(WaitForReceived(1));
    gvtest::SpinFor(100);
    EXPECT_EQ(ReceivedNow(), QStringList { "split/" });
}

TEST_F(XMLClientTest, NegativeTotalIsLoggedAndTheNextFrameRead)
{
    ConnectClient();
    Service.SendRaw(LE32(-5) + MonitorTestService::Frame("<packet type=\"after\"/>"));
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("Invalid socket size -5 message received.")));
    ASSERT_TRUE(WaitForReceived(1));
    EXPECT_EQ(ReceivedNow(), QStringList { "after/" });
}

TEST_F(XMLClientTest, AThrowingPacketHandlerIsLoggedAndLaterPacketsStillArrive)
{
    Client.SetOnPacket([this](TXMLClient*, TXMLPacket* Packet, TXMLPacket*&) {
        if (Packet->PacketType() == QLatin1String("bad"))
            throw std::runtime_error("handler broke");
        std::lock_guard guard(Lock);
        Received.push_back(Packet->PacketType());
    });
    ConnectClient();
    Service.SendRaw(MonitorTestService::Frame("<packet type=\"bad\"/>"));
    Service.SendRaw(MonitorTestService::Frame("<packet type=\"good\"/>"));
    ASSERT_TRUE(WaitForReceived(1));
    EXPECT_EQ(ReceivedNow(), QStringList { "good" });
    EXPECT_TRUE(Log.WaitForLine(QStringLiteral("Exception in XML Client OnPacket: handler broke")));
}

TEST_F(XMLClientTest, MalformedFramesAreDroppedWithoutLosingTheStream)
{
    ConnectClient();
    const QByteArray xml = "<packet type=\"bad\"/>";
    const QList<QByteArray> badFrames = {
        LE32(4) + LE32(0), // shorter than its own header
        LE32(8 + 5) + LE32(500) + LE32(0) + "12345", // document longer than the frame
        LE32(8 + xml.size() + 4) + LE32(xml.size()) + LE32(1) + xml + LE32(99), // stream past the end
    };
    for (const QByteArray& bad : badFrames)
        Service.SendRaw(bad);
    Service.SendRaw(MonitorTestService::Frame("<packet type=\"good\"/>"));
    ASSERT_TRUE(WaitForReceived(1));
    gvtest::SpinFor(100);
    EXPECT_EQ(ReceivedNow(), QStringList { "good/" });
}

TEST_F(XMLClientTest, ReceivedStreamsAndPayloadAreReadAndTheConnectionGoesOn)
{
    const QByteArray payload(200000, 'q');
    QByteArray read;
    QList<QByteArray> streams;
    Client.SetOnPacket([&](TXMLClient* Sender, TXMLPacket* Packet, TXMLPacket*&) {
        if (Packet->PacketType() == QLatin1String("withpayload")) {
            for (int i = 0; i < Packet->StreamCount(); ++i)
                streams << Packet->Stream(i)->readAll();
            EXPECT_TRUE(Packet->HasStreamingStream());
            char chunk[4096];
            while (const qint64 count = Sender->ReadStream(chunk, sizeof chunk))
                read.append(chunk, count);
        }
        // "unread" leaves its payload alone: the client must skip it.
        std::lock_guard guard(Lock);
        Received.push_back(Packet->PacketType());
    });
    ConnectClient();
    Service.SendPacket("<packet type=\"withpayload\" sc=\"1\"/>", { "s1", "stream two" }, payload);
    Service.SendPacket("<packet type=\"unread\"/>", {}, QByteArray(70000, 'z'));
    Service.SendRaw(MonitorTestService::Frame("<packet type=\"last\"/>"));
    ASSERT_TRUE(WaitForReceived(3));
    EXPECT_EQ(ReceivedNow(), (QStringList { "withpayload", "unread", "last" }));
    EXPECT_EQ(streams, (QList<QByteArray> { "s1", "stream two" }));
    EXPECT_EQ(read, payload);
}

TEST_F(XMLClientTest, SendPacketOnDisconnectedClientFailsAndFreesThePacket)
{
    std::atomic<int> destroyed { 0 };
    TXMLPacket* owned = TXMLClient::CreatePacket(QStringLiteral("status"));
    owned->AddStream(TrackedStream("x", destroyed));
    EXPECT_FALSE(Client.SendPacket(owned));
    EXPECT_EQ(destroyed, 1);

    TXMLPacket* kept = TXMLClient::CreatePacket(QStringLiteral("status"));
    kept->SetFreeAfterSend(false);
    kept->AddStream(TrackedStream("y", destroyed));
    EXPECT_FALSE(Client.SendPacket(kept));
    EXPECT_EQ(destroyed, 1);
    delete kept;
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(Client.SendPacket(nullptr));
}

// Runs a blocking call off the main thread while the service's event loop turns.
template <typename F> void RunAside(F Call)
{
    std::atomic<bool> done { false };
    std::thread worker([&] {
        Call();
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 30000));
    worker.join();
}

TEST_F(XMLClientTest, ReplyWaitWithoutTypeTakesTheNextPacket)
{
    Service.SetOnPacket([&](const gvtest::RecordedPacket& Packet) {
        if (Packet.Type == QLatin1String("ask"))
            Service.SendRaw(MonitorTestService::Frame("<packet type=\"other\" subtype=\"42\"/>"));
    });
    ConnectClient();
    std::unique_ptr<TXMLPacket> reply;
    bool sent = false;
    RunAside([&] { sent = Client.SendPacket(TXMLClient::CreatePacket(QStringLiteral("ask")), &reply); });
    EXPECT_TRUE(sent);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->PacketType(), QStringLiteral("other"));
    EXPECT_EQ(reply->PacketSubType(), QStringLiteral("42"));
    EXPECT_TRUE(ReceivedNow().isEmpty()); // the reply does not reach OnPacket
}

TEST_F(XMLClientTest, ReplyWaitWithTypeLetsOtherPacketsThroughToOnPacket)
{
    Service.SetOnPacket([&](const gvtest::RecordedPacket& Packet) {
        if (Packet.Type == QLatin1String("ask"))
            Service.SendRaw(MonitorTestService::Frame("<packet type=\"other\"/>")
                + MonitorTestService::Frame("<packet type=\"answer\" subtype=\"1\"/>"));
    });
    ConnectClient();
    std::unique_ptr<TXMLPacket> reply;
    RunAside([&] {
        Client.SendPacket(
            TXMLClient::CreatePacket(QStringLiteral("ask")), &reply, 0, QStringLiteral("answer"));
    });
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->PacketType(), QStringLiteral("answer"));
    EXPECT_TRUE(reply->Success());
    ASSERT_TRUE(WaitForReceived(1));
    EXPECT_EQ(ReceivedNow(), QStringList { "other/" });
}

TEST_F(XMLClientTest, ReplyWaitWithoutAnswerSucceedsWithEmptyReply)
{
    ConnectClient();
    std::unique_ptr<TXMLPacket> reply = std::make_unique<TXMLPacket>();
    bool sent = false;
    RunAside([&] {
        sent = Client.SendPacket(TXMLClient::CreatePacket(QStringLiteral("ask")), &reply, 0, QString(), 300);
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(reply, nullptr);
}

TEST_F(XMLClientTest, WaitForPacketTakesTheNextPacketOfAnyType)
{
    ConnectClient();
    std::unique_ptr<TXMLPacket> packet;
    std::atomic<bool> done { false };
    bool got = false;
    std::thread waiter([&] {
        got = Client.WaitForPacket(packet, 20000);
        done = true;
    });
    // Pushes until the waiter has one: a packet sent before it waits goes to OnPacket instead.
    uint32_t lastPush = GetTickCount32() - 1000;
    EXPECT_TRUE(WaitUntil(
        [&] {
            if (!done && GetTickCount32() - lastPush > 200) {
                Service.SendRaw(MonitorTestService::Frame("<packet type=\"pushed\"/>"));
                lastPush = GetTickCount32();
            }
            return done.load();
        },
        30000));
    waiter.join();
    EXPECT_TRUE(got);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->PacketType(), QStringLiteral("pushed"));
}

TEST_F(XMLClientTest, PeerCloseGivesOneDisconnectAndAReconnectAfterTheInterval)
{
    std::atomic<int> disconnects { 0 }, reconnects { 0 };
    std::atomic<uint32_t> reconnectTick { 0 };
    Client.SetOnDisconnect([&](TXMLClient*) { ++disconnects; });
    Client.SetOnReconnect([&](TXMLClient*) {
        reconnectTick = GetTickCount32();
        ++reconnects;
    });
    Client.SetReconnectOnFailure(true);
    Client.SetReconnectInterval(300);
    ConnectClient();
    const uint32_t dropped = GetTickCount32();
    Service.DropConnections();
    ASSERT_TRUE(WaitUntil([&] { return reconnects >= 1; }));
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(Client.State(), csDisconnected);
    EXPECT_GE(reconnectTick - dropped, 300u);
    gvtest::SpinFor(200);
    EXPECT_EQ(reconnects, 1); // the pool does not reconnect by itself
}

TEST_F(XMLClientTest, CloseSuppressesReconnection)
{
    std::atomic<int> reconnects { 0 };
    Client.SetOnReconnect([&](TXMLClient*) { ++reconnects; });
    Client.SetReconnectOnFailure(true);
    Client.SetReconnectInterval(150);
    ConnectClient();
    Client.Close();
    EXPECT_EQ(Client.State(), csDisconnected);
    gvtest::SpinFor(500);
    EXPECT_EQ(reconnects, 0);
}

TEST_F(XMLClientTest, FailedConnectSchedulesReconnect)
{
    MonitorTestService absent { QStringLiteral("secret") }; // bound, never listening
    std::atomic<int> failures { 0 }, reconnects { 0 };
    Client.SetOnConnectFailure([&](TXMLClient*) { ++failures; });
    Client.SetOnReconnect([&](TXMLClient*) { ++reconnects; });
    Client.SetReconnectOnFailure(true);
    Client.SetReconnectInterval(150);
    EXPECT_FALSE(Client.ConnectTo(QStringLiteral("127.0.0.1"), absent.Port()));
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(WaitUntil([&] { return reconnects == 1; }));
}

TEST(XMLClientSettings, ReconnectIntervalOfHundredOrLessIsIgnored)
{
    struct Case {
        int Value;
        int Expected;
    };
    for (const Case& c :
        { Case { 100, 2000 }, Case { 0, 2000 }, Case { -5, 2000 }, Case { 101, 101 }, Case { 5000, 5000 } }) {
        TXMLClient client;
        client.SetReconnectInterval(c.Value);
        EXPECT_EQ(client.ReconnectInterval(), c.Expected) << c.Value;
    }
}

TEST_F(XMLClientTest, ChainedAsyncConnectsEndWithOneConnection)
{
    for (int i = 0; i < 4; ++i)
        Client.ConnectToAsync(QStringLiteral("127.0.0.1"), Service.Port());
    ASSERT_TRUE(WaitUntil([&] { return Service.ConnectionCount() == 4 && Service.OpenConnections() == 1; }));
    EXPECT_TRUE(Client.Connected());
    ASSERT_TRUE(Client.SendPacket(TXMLClient::CreatePacket(QStringLiteral("ping"))));
    EXPECT_TRUE(WaitUntil([&] { return Service.PacketsOf(QStringLiteral("ping")).size() == 1; }));
}

TEST_F(XMLClientTest, SendQueueHoldsAtMostTheLimitAndSendsInOrder)
{
    ConnectClient();
    constexpr int offered = TXMLClient::QueueLimit + 50;
    std::atomic<int> destroyed { 0 };
    Client.Lock(); // holds the send thread at its first packet
    for (int i = 0; i < offered; ++i) {
        TXMLPacket* packet = TXMLClient::CreatePacket(QStringLiteral("seq"), QString::number(i));
        packet->AddStream(TrackedStream("s", destroyed));
        Client.SendPacketAsync(packet);
    }
    const int discarded = destroyed;
    Client.UnLock();
    // One packet may have left the queue before the rest arrived.
    EXPECT_TRUE(
        discarded == offered - TXMLClient::QueueLimit || discarded == offered - TXMLClient::QueueLimit - 1)
        << discarded;
    const int sent = offered - discarded;
    ASSERT_TRUE(WaitUntil([&] { return Service.PacketsOf(QStringLiteral("seq")).size() == sent; }));
    const QList<gvtest::RecordedPacket> packets = Service.PacketsOf(QStringLiteral("seq"));
    for (int i = 0; i < sent; ++i)
        EXPECT_EQ(packets[i].SubType, QString::number(i));
    // Sent packets are freed after the service has them; the counter must outlive that.
    EXPECT_TRUE(WaitUntil([&] { return destroyed == offered; }));
}

TEST_F(XMLClientTest, KeepAliveSendsNoopAfterIdleInterval)
{
    Client.SetNOOPInterval(200);
    ConnectClient();
    // The reader looks after 5 s without data.
    EXPECT_TRUE(WaitUntil([&] { return !Service.PacketsOf(QStringLiteral("noop")).isEmpty(); }, 20000));
}

} // namespace
