// Polls: the vote words, the percentages, and a poll fed by two chat networks through the real
// chat frame and the moderation, with deletions, bans, blocks and a restart.
#include "moderation/TModeration.h"
#include "moderation/TModerationFilters.h"
#include "networks/NetworkFeeds.h"
#include "networks/TChatSource.h"
#include "networks/Twitch/TTwitchSource.h"
#include "polls/PollFeeds.h"
#include "polls/TPollSource.h"

#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"
#include "engine/TPlaybackManager.h"
#include "engine/TSceneList.h"
#include "foundation/TXMLi.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/networks/TestIrcServer.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

using gvtest::WaitUntil;

namespace {

QString Same(const QString& Text)
{
    return Text.toLower();
}

} // namespace

TEST(PollCount, VoteWordsPickTheirOption)
{
    TPollCount count;
    QList<TPollOption> options;
    for (int i = 1; i <= 10; ++i)
        options << TPollOption { QStringLiteral("team %1").arg(QChar('a' + i - 1)), {} };
    options[1].Words << QStringLiteral("#TeamRed");
    count.SetOptions(options, Same);
    const struct {
        const char* Text;
        int Option;
    } cases[] = {
        { "1", 0 },
        { "!1", 0 },
        { "!vote 1", 0 },
        { "team a", 0 },
        { "1 because red rules", 0 },
        { "1!", 0 },
        { "10", 9 },
        { "!vote 10", 9 },
        { "#teamred", 1 },
        { "#teamred go", 1 },
        { "12", -1 },
        { "#teamredder", -1 },
        { "hello 1", -1 },
        { "", -1 },
        { "!vote", -1 },
        { "11", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(count.OptionFor(QString::fromUtf8(c.Text)), c.Option) << c.Text;
}

TEST(PollCount, PercentsAddUpTo100ByLargestRemainderAndRanksShareTies)
{
    const struct {
        std::vector<int> Votes;
        std::vector<int> Percents;
        std::vector<int> Ranks;
    } cases[] = {
        { { 1, 1, 1 }, { 34, 33, 33 }, { 1, 1, 1 } },
        { { 2, 1 }, { 67, 33 }, { 1, 2 } },
        { { 0, 0 }, { 0, 0 }, { 1, 1 } },
        { { 1, 3, 3, 0 }, { 14, 43, 43, 0 }, { 3, 1, 1, 4 } },
        { { 5, 0, 0 }, { 100, 0, 0 }, { 1, 2, 2 } },
        { { 1, 1, 1, 1, 1, 1, 1 }, { 15, 15, 14, 14, 14, 14, 14 }, { 1, 1, 1, 1, 1, 1, 1 } },
    };
    for (const auto& c : cases) {
        TPollCount count;
        QList<TPollOption> options;
        for (size_t i = 0; i < c.Votes.size(); ++i)
            options << TPollOption { QStringLiteral("o%1").arg(i), {} };
        count.SetOptions(options, Same);
        int voter = 0;
        for (size_t i = 0; i < c.Votes.size(); ++i)
            for (int v = 0; v < c.Votes[i]; ++v, ++voter)
                ASSERT_TRUE(count.Cast({ QStringLiteral("n"), QString::number(voter), QString() },
                    QString::number(voter), int(i)));
        const auto standings = count.Standings();
        for (size_t i = 0; i < c.Votes.size(); ++i) {
            EXPECT_EQ(standings[i].Votes, c.Votes[i]);
            EXPECT_EQ(standings[i].Percent, c.Percents[i]) << "option " << i;
            EXPECT_EQ(standings[i].Rank, c.Ranks[i]) << "option " << i;
        }
    }
}

class Poll : public gvtest::THostTest {
protected:
    void SetUp() override
    {
        RegisterNetworkFeeds();
        RegisterPollFeed();
        Moderation = std::make_unique<TModeration>(Host);
        Twitch = feedtest::MakeSource("TWCH");
        YouTube = feedtest::MakeSource("YTLC");
        PollSource = MakePoll();
    }
    void TearDown() override
    {
        PollSource.reset();
        Moderation.reset();
    }

    std::unique_ptr<TLiveDataSource> MakePoll(const QUuid& GUID = QUuid())
    {
        auto source = feedtest::MakeSource("POLL");
        if (!GUID.isNull())
            source->SetGUID(GUID);
        auto* poll = PollOf(*source);
        poll->SetPoll(QStringLiteral("Who wins?"),
            { { QStringLiteral("Red"), { QStringLiteral("#TeamRed") } }, { QStringLiteral("Blue"), {} },
                { QStringLiteral("Green"), {} } });
        poll->SetCountedSources({ Twitch->GUID(), YouTube->GUID() });
        return source;
    }
    static TPollSource* PollOf(TLiveDataSource& Source)
    {
        return dynamic_cast<TPollSource*>(Source.Source.get());
    }
    TPollSource* ThePoll() const { return PollOf(*PollSource); }

    static std::unique_ptr<TContentItem> Message(
        const QString& ID, const QString& Author, const QString& Text, const QString& Network)
    {
        auto item = std::make_unique<TContentItem>();
        item->SetID(ID);
        item->AddField(fnText, Text, ftText);
        item->AddField(fnScreenName, Author, ftText);
        item->AddField(fnSource, Network, ftText);
        item->AddField(fnAuthorId, Author, ftOther);
        return item;
    }
    static void Deliver(TLiveDataSource& Chat, std::unique_ptr<TContentItem> Item)
    {
        std::vector<TChatEvent> events;
        events.push_back(TChatEvent::Message(std::move(Item)));
        dynamic_cast<TChatSource*>(Chat.Source.get())->Deliver(std::move(events));
    }
    // Delivers a chat message and waits until its batch is in the source.
    static void Say(TLiveDataSource& Chat, const QString& ID, const QString& Author, const QString& Text,
        const QString& Network)
    {
        Deliver(Chat, Message(ID, Author, Text, Network));
        ASSERT_TRUE(WaitUntil([&] { return Chat.ByID(ID) != nullptr; }));
    }
    static void Remove(TLiveDataSource& Chat, TChatEvent::TKind Kind, const QString& Key)
    {
        std::vector<TChatEvent> events;
        events.push_back(TChatEvent::Removal(Kind, Key));
        auto* chat = dynamic_cast<TChatSource*>(Chat.Source.get());
        chat->Deliver(std::move(events));
        // The removal is applied in the chat's next batch; a marker message follows it there.
        static int marker = 0;
        Say(Chat, QStringLiteral("marker%1").arg(++marker), QStringLiteral("marker"), QStringLiteral("hello"),
            QStringLiteral("x"));
    }
    std::vector<int> Votes() const
    {
        std::vector<int> result;
        for (int i = 0; i < ThePoll()->Count().OptionCount(); ++i)
            result.push_back(ThePoll()->Count().Votes(i));
        return result;
    }
    QString Field(int Option, const char* Name) const
    {
        ThePoll()->UpdateItems();
        return PollSource->ByID(QStringLiteral("option%1").arg(Option))
            ->GetFieldValue(QString::fromLatin1(Name));
    }

    std::unique_ptr<TModeration> Moderation;
    std::unique_ptr<TLiveDataSource> Twitch, YouTube, PollSource;
};

TEST_F(Poll, CountsOneVotePerViewerPerNetworkOnlyWhileOpen)
{
    for (const auto rule : { TPollCount::vrFirstCounts, TPollCount::vrLastCounts }) {
        SCOPED_TRACE(rule);
        ThePoll()->ResetPoll();
        ThePoll()->SetRule(rule);
        const QString tag = QString::number(rule);
        Say(*Twitch, tag + QStringLiteral("early"), QStringLiteral("ann"), QStringLiteral("1"),
            QStringLiteral("Twitch"));
        ASSERT_TRUE(ThePoll()->OpenPoll());
        Say(*Twitch, tag + QStringLiteral("t1"), QStringLiteral("ann"), QStringLiteral("!vote 1"),
            QStringLiteral("Twitch"));
        Say(*Twitch, tag + QStringLiteral("t2"), QStringLiteral("ann"), QStringLiteral("Blue!"),
            QStringLiteral("Twitch"));
        // The same name on another network is another viewer.
        Say(*YouTube, tag + QStringLiteral("y1"), QStringLiteral("ann"), QStringLiteral("#TeamRed"),
            QStringLiteral("YouTube"));
        Say(*YouTube, tag + QStringLiteral("y2"), QStringLiteral("bob"), QStringLiteral("no idea"),
            QStringLiteral("YouTube"));
        ASSERT_TRUE(ThePoll()->ClosePoll());
        Say(*YouTube, tag + QStringLiteral("y3"), QStringLiteral("cy"), QStringLiteral("3"),
            QStringLiteral("YouTube"));
        const std::vector<int> expected
            = rule == TPollCount::vrFirstCounts ? std::vector<int> { 2, 0, 0 } : std::vector<int> { 1, 1, 0 };
        EXPECT_EQ(Votes(), expected);
        EXPECT_EQ(Field(1, "total"), "2");
        EXPECT_EQ(Field(1, "question"), "Who wins?");
        EXPECT_EQ(Field(1, "option"), "Red");
        EXPECT_EQ(
            Field(1, "percent").toInt() + Field(2, "percent").toInt() + Field(3, "percent").toInt(), 100);
    }
}

TEST_F(Poll, DeletedMessagesBansAndBlocksTakeVotesBack)
{
    ThePoll()->OpenPoll();
    Say(*Twitch, QStringLiteral("a"), QStringLiteral("ann"), QStringLiteral("1"), QStringLiteral("Twitch"));
    Say(*Twitch, QStringLiteral("b"), QStringLiteral("bob"), QStringLiteral("2"), QStringLiteral("Twitch"));
    Say(*YouTube, QStringLiteral("c"), QStringLiteral("cy"), QStringLiteral("3"), QStringLiteral("YouTube"));
    Say(*YouTube, QStringLiteral("d"), QStringLiteral("dee"), QStringLiteral("3"), QStringLiteral("YouTube"));
    ASSERT_EQ(Votes(), (std::vector<int> { 1, 1, 2 }));

    Remove(*Twitch, TChatEvent::ceRemoveMessage, QStringLiteral("a"));
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 1, 2 }));
    Remove(*YouTube, TChatEvent::ceRemoveAuthor, QStringLiteral("cy"));
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 1, 1 }));
    // A ban on one network leaves the same name's vote on the other.
    Remove(*YouTube, TChatEvent::ceRemoveAuthor, QStringLiteral("bob"));
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 1, 1 }));

    Moderation->BlockAuthor(TAuthor { QStringLiteral("YouTube"), QStringLiteral("dee") });
    EXPECT_TRUE(WaitUntil([&] { return Votes() == std::vector<int> { 0, 1, 0 }; }));
    // A blocked author's new posts never enter, so they never vote.
    Moderation->BlockAuthor(TAuthor { QStringLiteral("Twitch"), QStringLiteral("eve") });
    Deliver(*Twitch,
        Message(QStringLiteral("e"), QStringLiteral("eve"), QStringLiteral("1"), QStringLiteral("Twitch")));
    Say(*Twitch, QStringLiteral("f"), QStringLiteral("fay"), QStringLiteral("2"), QStringLiteral("Twitch"));
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 2, 0 }));

    // A vote that a filter drops never enters its source, so it never counts.
    TModerationFilters filters;
    TFilterSettings global;
    global.BlockList = QStringLiteral("badword");
    filters.Filter().SetGlobal(global);
    Host.ItemGates()->Add(&filters);
    Deliver(*YouTube,
        Message(QStringLiteral("g"), QStringLiteral("gus"), QStringLiteral("3 you badword"),
            QStringLiteral("YouTube")));
    Say(*YouTube, QStringLiteral("h"), QStringLiteral("hal"), QStringLiteral("3 no doubt"),
        QStringLiteral("YouTube"));
    Host.ItemGates()->Remove(&filters);
    EXPECT_EQ(YouTube->ByID(QStringLiteral("g")), nullptr);
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 2, 1 }));
}

TEST_F(Poll, ARestartMidPollKeepsTheCountsAndWhoVoted)
{
    ThePoll()->OpenPoll();
    Say(*Twitch, QStringLiteral("a"), QStringLiteral("ann"), QStringLiteral("1"), QStringLiteral("Twitch"));
    Say(*YouTube, QStringLiteral("b"), QStringLiteral("bob"), QStringLiteral("2"), QStringLiteral("YouTube"));
    Say(*YouTube, QStringLiteral("c"), QStringLiteral("cy"), QStringLiteral("2"), QStringLiteral("YouTube"));
    Remove(*YouTube, TChatEvent::ceRemoveMessage, QStringLiteral("c"));
    ASSERT_EQ(Votes(), (std::vector<int> { 1, 1, 0 }));
    TXMLi xml;
    xml.CreateElement(QStringLiteral("plugin"));
    ThePoll()->SaveToXML(&xml);
    xml.CloseElement();
    const QUuid guid = PollSource->GUID();
    // The program goes down without closing the poll, the votes only in their file.
    const auto restart = [&] {
        PollSource.reset();
        PollSource = feedtest::MakeSource("POLL");
        PollSource->SetGUID(guid);
        xml.XML()->SetRoot();
        ThePoll()->LoadFromXML(&xml);
    };
    restart();
    EXPECT_TRUE(ThePoll()->IsPollOpen());
    EXPECT_EQ(ThePoll()->Question(), "Who wins?");
    EXPECT_EQ(ThePoll()->Options().size(), 3);
    EXPECT_EQ(Votes(), (std::vector<int> { 1, 1, 0 }));
    // Ann voted before the restart: her second vote does not count.
    Say(*Twitch, QStringLiteral("a2"), QStringLiteral("ann"), QStringLiteral("2"), QStringLiteral("Twitch"));
    Say(*YouTube, QStringLiteral("d"), QStringLiteral("dee"), QStringLiteral("3"), QStringLiteral("YouTube"));
    EXPECT_EQ(Votes(), (std::vector<int> { 1, 1, 1 }));
    EXPECT_EQ(Field(3, "percent"), "33");
    // The file, rewritten at the restart, still knows which message cast which vote.
    Remove(*Twitch, TChatEvent::ceRemoveMessage, QStringLiteral("a"));
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 1, 1 }));

    // And so does the next start.
    restart();
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 1, 1 }));
    ThePoll()->ClosePoll();
    restart();
    EXPECT_FALSE(ThePoll()->IsPollOpen()) << "closed before the restart, closed after it";
    EXPECT_EQ(Votes(), (std::vector<int> { 0, 1, 1 }));
}

// The demo project's "Poll" scene on air: the figures change in place, without "In" again.
TEST(PollOnAir, TheSceneTakesTheFiguresInPlaceAndHidesRowsThePollLacks)
{
    gvtest::TempAppFolder home;
    ASSERT_TRUE(home.UseDemoEngine());
    gvtest::TTestHost host;
    RegisterNetworkFeeds();
    RegisterPollFeed();
    auto chat = feedtest::MakeSource("TWCH");
    auto source = feedtest::MakeSource("POLL");
    auto* poll = dynamic_cast<TPollSource*>(source->Source.get());
    TSceneList* scenes = host.PlaybackManager()->SceneList();
    int pollScene = -1;
    for (int i = 0; i < scenes->Count(); ++i)
        if (scenes->Scenes(i)->SceneName() == u"Poll")
            pollScene = i;
    ASSERT_GE(pollScene, 0);
    source->SetStyle(pollScene);
    TContentScene* scene = scenes->Scenes(pollScene);
    const auto text = [&](const char* Object) {
        return host.EngineLink()->GetText(scene->Scene(), QString::fromLatin1(Object));
    };
    poll->SetPoll(
        QStringLiteral("Who wins?"), { { QStringLiteral("Red"), {} }, { QStringLiteral("Blue"), {} } });
    poll->SetCountedSources({ chat->GUID() });
    poll->OpenPoll();
    ASSERT_TRUE(poll->ShowPoll());
    auto clock = host.EngineLink()->Engine()->QueryControl();
    clock->AdvanceFrames(40);
    EXPECT_TRUE(scene->Scene()->IsOnline());
    EXPECT_EQ(text("question1A"), "Who wins?");
    EXPECT_EQ(text("option2A"), "Blue");
    EXPECT_EQ(text("percent1A"), "0");
    EXPECT_EQ(text("option3A"), "") << "the design's third row is emptied";
    EXPECT_EQ(text("votes4A"), "");
    const double inAt = scene->InAnimation()->GetPosition();

    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<TContentItem>();
        item->SetID(QStringLiteral("m%1").arg(i));
        item->AddField(fnText, i < 2 ? QStringLiteral("2") : QStringLiteral("red!"), ftText);
        item->AddField(fnScreenName, QStringLiteral("v%1").arg(i), ftText);
        std::vector<TChatEvent> events;
        events.push_back(TChatEvent::Message(std::move(item)));
        dynamic_cast<TChatSource*>(chat->Source.get())->Deliver(std::move(events));
    }
    EXPECT_TRUE(WaitUntil([&] { return text("total1A") == "3"; }));
    EXPECT_EQ(text("percent1A"), "33");
    EXPECT_EQ(text("percent2A"), "67");
    EXPECT_EQ(text("votes2A"), "2");
    EXPECT_EQ(scene->InAnimation()->GetPosition(), inAt) << "no \"In\" again";
}

// The whole way from the wire: the Twitch test server's chat votes, its moderators delete a
// message and ban a viewer, and the poll follows.
TEST_F(Poll, VotesFromTheTwitchTestServerCountAndItsDeletionsAndBansTakeThemBack)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    nettest::TestIrcServer server;
    auto* twitch = dynamic_cast<TTwitchSource*>(Twitch->Source.get());
    twitch->Config().SetURL(server.Address());
    twitch->SetSetting(QStringLiteral("channel"), QStringLiteral("derby"));
    twitch->SetSetting(QStringLiteral("cacert"), QStringLiteral(GV_NETWORK_FIXTURES "/tls-ca.pem"));
    Twitch->RefreshData();
    ASSERT_TRUE(WaitUntil([&] { return server.Joins() > 0; }));
    ThePoll()->OpenPoll();
    const auto say = [&](const QByteArray& ID, const QByteArray& Login, const QByteArray& Text) {
        server.Send("@badge-info=;badges=;display-name=" + Login + ";emotes=;id=" + ID
            + ";mod=0;room-id=1;tmi-sent-ts=1642786203573;user-id=1;user-type= :" + Login + "!" + Login + "@"
            + Login + ".tmi.twitch.tv PRIVMSG #derby :" + Text);
    };
    say("w1", "ann", "1");
    say("w2", "ann", "!vote 2");
    say("w3", "bob", "#teamred forever");
    say("w4", "cy", "!3");
    say("w5", "dee", "Blue");
    ASSERT_TRUE(WaitUntil([&] { return Votes() == std::vector<int> { 2, 1, 1 }; })) << Votes()[0];
    server.Send(
        "@login=bob;room-id=1;target-msg-id=w3;tmi-sent-ts=1642786203573 :tmi.twitch.tv CLEARMSG #derby :x");
    server.Send("@room-id=1;target-user-id=3;tmi-sent-ts=1642786203573 :tmi.twitch.tv CLEARCHAT #derby :cy");
    EXPECT_TRUE(WaitUntil([&] { return Votes() == std::vector<int> { 1, 1, 0 }; }));
    twitch->Disconnect();
}
