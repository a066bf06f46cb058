// A poll driven from outside: the control API's poll actions, a GPI rule's, and their events.
#include "polls/PollFeeds.h"
#include "polls/TPollSource.h"
#include "tests/control/ControlTestSupport.h"

using namespace controltest;

class ControlPoll : public ControlFixture { };

TEST_F(ControlPoll, OpenCloseAndResetFromTheApiAndGpiRulesAreAnnouncedAndLogged)
{
    RegisterPollFeed();
    TLiveDataSource* source = feedtest::MakeSource("POLL").release();
    source->SetName(QStringLiteral("Tonight"));
    Host->DataSourceManager()->AddDataSource(source);
    auto* poll = dynamic_cast<TPollSource*>(source->Source.get());
    ASSERT_NE(poll, nullptr);
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    auto events = std::make_unique<TEventsClient>(Port(), Token);
    ASSERT_FALSE(events->WaitFor("hello").isEmpty());
    THttpClient client(Port());

    const THttpAnswer opened = client.Send("POST", SourcePath(*source, "/poll/open"), Token);
    ASSERT_EQ(opened.Status, 200) << opened.Body.toStdString();
    EXPECT_TRUE(opened.Json().value("open").toBool());
    EXPECT_TRUE(poll->IsPollOpen());
    EXPECT_EQ(events->WaitFor("poll.open").value("sourceName").toString(), "Tonight");

    const struct {
        const char* Path;
        int Status;
    } refusals[] = { { "/poll/pause", 404 }, { "/poll", 404 } };
    for (const auto& refusal : refusals)
        EXPECT_EQ(client.Send("POST", SourcePath(*source, refusal.Path), Token).Status, refusal.Status)
            << refusal.Path;
    const THttpAnswer notPoll = client.Send("POST", SourcePath(*news, "/poll/open"), Token);
    EXPECT_EQ(notPoll.Status, 409);
    EXPECT_TRUE(notPoll.Body.contains("not-a-poll"));
    EXPECT_EQ(client.Send("GET", SourcePath(*source, "/poll/open"), Token).Status, 405);

    // A GPI rule closes it, as a button panel's input would.
    auto* rule = new TGPIItem;
    rule->SetBoard(1);
    rule->SetPin(4);
    rule->SetAction(gaPollClose);
    rule->SetDataSource(source->GUID());
    Host->Config()->AddGPIItem(rule);
    EXPECT_EQ(client.Send("POST", "/api/v1/gpi", Token, { { "board", 1 }, { "pin", 4 } }).Status, 200);
    EXPECT_FALSE(poll->IsPollOpen());
    const QJsonObject closed = events->WaitFor("poll.close");
    EXPECT_TRUE(closed.value("detail").toString().contains("total 0"))
        << closed.value("detail").toString().toStdString();

    EXPECT_EQ(
        client.Send("POST", SourcePath(*source, "/poll/reset"), Token).Json().value("open").toBool(), false);
    EXPECT_FALSE(events->WaitFor("poll.reset").isEmpty());
    const QStringList asRun = AsRunLines();
    EXPECT_TRUE(asRun.contains("poll open") && asRun.contains("poll close") && asRun.contains("poll reset"))
        << asRun.join(" | ").toStdString();
}
