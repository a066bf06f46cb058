// Seats of one show on one server: a seat with the program's moderation over live sources, and
// other seats deciding at the same time.
#include "moderation/TFilterSettings.h"
#include "moderation/TModeration.h"
#include "moderation/TModerationFilters.h"
#include "team/TTeamSeat.h"
#include "tests/moderation/ModerationTestSupport.h"
#include "tests/team/TeamTestSupport.h"
#include "ui/TAsRunDock.h"
#include "ui/TAsRunModel.h"
#include "ui/TRundownModel.h"
#include "ui/TSaveWarningBar.h"
#include "ui/TTeamPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QXmlStreamWriter>

using namespace teamtest;

namespace {

const QList<modtest::TPost> Posts { { "p3", "Mallory", "Third, by Mallory" },
    { "p2", "Alice", "Second, by Alice" }, { "p1", "Bob", "First, by Bob" } };

class TeamShow : public modtest::ModerationFixture, public TShow {
protected:
    void SetUp() override
    {
        ModerationFixture::SetUp();
        Here = MakeSeat("seat-1", Moderation.get());
        Other = MakeSeat("seat-2");
        ASSERT_TRUE(WaitOnline(*Here) && WaitOnline(*Other));
    }
    void TearDown() override
    {
        Here.reset();
        Other.reset();
        ModerationFixture::TearDown();
    }
    // What seat-1 made of seat-2's decisions so far.
    bool WaitApplied(int Count)
    {
        return gvtest::WaitUntil([&] { return Applied.size() >= Count; }, 60000);
    }

    std::unique_ptr<TTeamStore> Here;
    std::unique_ptr<TTeamStore> Other;
    QList<TModerationDecision> Applied;
};

} // namespace

TEST_F(TeamShow, ABlockAtAnotherSeatTakesTheAuthorsItemsOutAndTheTakeIsRefused)
{
    QObject::connect(
        Here.get(), &TTeamStore::Applied, Here.get(), [this](const TModerationDecision& D) { Applied << D; });
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().Order = poSequential;
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    TPlaylist* show = MakePlaylist(LowerThird, {});
    auto* copy = new TContentItem;
    copy->AssignContent(*news->ByID("p3"));
    copy->GenerateRandomID();
    show->Add(copy);
    news->SetNextItem(news->ByID("p3"));
    // A copy made before the block, as a scene group or another list might hold one.
    TContentItem late;
    late.AssignContent(*news->ByID("p3"));

    Other->Keep(Decision("block", "Mallory", "Newsroom"));
    ASSERT_TRUE(WaitApplied(1));
    EXPECT_EQ(IDs(*news), QStringList({ "p2", "p1" })) << "the rundown lost the author's item";
    EXPECT_EQ(show->Count(), 0) << "and so did the playlist";
    EXPECT_FALSE(Feed(*news, "/news.json", Posts) && news->ByID("p3")) << "a new copy stays out";
    EXPECT_FALSE(Moderation->Authors().IsBlocked(*news->ByID("p2")));
    // A take of the copy still meets the take-time check.
    EXPECT_EQ(
        Host->ItemGates()->RefuseTake(*news, late, TTake()), "the author @mallory on Newsroom is blocked");
    EXPECT_TRUE(Moderation->DecisionNote(late).startsWith("blocked by @seat-2, "))
        << Moderation->DecisionNote(late).toStdString();

    QStringList lines;
    for (const TAsRunEntry& entry : TAsRunLog::ReadDay(QDate::currentDate()))
        lines << QStringLiteral("%1 %2 %3").arg(entry.Event, entry.Author, entry.TakenBy);
    EXPECT_EQ(lines, QStringList({ "block Mallory @seat-2", "refuse Mallory operator" }));
}

TEST_F(TeamShow, ApprovalsGoBothWaysAndTheShowsAsRunHoldsBothSeats)
{
    QObject::connect(
        Here.get(), &TTeamStore::Applied, Here.get(), [this](const TModerationDecision& D) { Applied << D; });
    TReceived atOther(*Other);
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().RequireApproval = true;
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    ASSERT_EQ(news->ByID("p2")->Approval(), apPending);

    Other->Keep(Decision("approve", "p2", "Newsroom"));
    Other->Keep(Decision("reject", "p1", "Newsroom"));
    ASSERT_TRUE(WaitApplied(2));
    EXPECT_EQ(news->ByID("p2")->Approval(), apApproved);
    EXPECT_EQ(news->ByID("p1")->Approval(), apRejected);
    EXPECT_EQ(Moderation->DecisionNote(*news->ByID("p1")).left(20), "rejected by @seat-2,");
    EXPECT_EQ(Host->ItemGates()->RefuseTake(*news, *news->ByID("p1"), TTake { .Kind = TTakeKind::AutoPlay }),
        "the item was rejected");

    Moderation->Approve(*news, *news->ByID("p3"));
    ASSERT_TRUE(atOther.WaitApplied(1));
    EXPECT_EQ(atOther.AppliedText(), QStringList({ "approve p3 @seat-1" }));
    EXPECT_TRUE(Moderation->DecisionNote(*news->ByID("p3")).isEmpty()) << "this seat's own decision";

    TAsRunEntry take;
    take.Time = QDateTime::currentDateTimeUtc();
    take.Event = "on air";
    take.ItemID = "x1";
    Other->KeepAsRun(take);
    ASSERT_TRUE(WaitConfirmed(*Here) && WaitConfirmed(*Other));
    QList<TTeamAsRunRow> rows;
    bool done = false;
    Here->ReadAsRun(QDateTime::currentDateTimeUtc().addSecs(-60), QDateTime::currentDateTimeUtc().addSecs(60),
        true, [&](const QList<TTeamAsRunRow>& Rows, const QString&) {
            rows = Rows;
            done = true;
        });
    ASSERT_TRUE(gvtest::WaitUntil([&] { return done; }, 60000));
    QStringList lines;
    for (const TTeamAsRunRow& row : rows)
        lines << row.Seat + u' ' + row.Entry.Event + u' ' + row.Entry.ItemID;
    // Seat 2's decisions are in its own record only, not again in seat 1's.
    EXPECT_EQ(lines, QStringList({ "seat-1 refuse p1", "seat-1 approve p3", "seat-2 on air x1" }))
        << lines.join(", ").toStdString();

    // The As-Run dock shows every seat's entries, each with its seat.
    TAsRunDock dock(Moderation.get());
    dock.FromEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-60));
    dock.ToEdit()->setDateTime(QDateTime::currentDateTime().addSecs(60));
    dock.ScopeBox()->setCurrentIndex(1);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return dock.Model()->rowCount() == 3; }, 60000));
    EXPECT_EQ(dock.Model()->index(2, TAsRunModel::colTakenBy).data().toString(), "@seat-2");
}

TEST_F(TeamShow, TheTeamPagesTestSaysWhetherTheServerWorks)
{
    TTeamPage page;
    const TTeamSettings settings = SettingsOf("seat-1");
    const auto edit = [&](const char* Name) { return page.findChild<QLineEdit*>(Name); };
    edit("editTeamHost")->setText(settings.Host);
    page.findChild<QSpinBox*>("spinTeamPort")->setValue(settings.Port);
    edit("editTeamDatabase")->setText(settings.Database);
    edit("editTeamUser")->setText(settings.User);
    for (const auto& [password, says] :
        { std::pair { QString("wrong"), QString("Cannot use the team database: the password was refused") },
            std::pair { settings.Password, QString("The team database works.") } }) {
        edit("editTeamPassword")->setText(password);
        page.btnTest()->click();
        EXPECT_TRUE(gvtest::WaitUntil([&] { return page.btnTest()->isEnabled(); }, 60000));
        EXPECT_TRUE(page.lblResult()->text().startsWith(says)) << page.lblResult()->text().toStdString();
    }
    EXPECT_EQ(page.Settings().Host, settings.Host);
}

TEST_F(TeamShow, TheWarningBarSaysSinceWhenTheTeamDatabaseIsOffline)
{
    TTeamSeat seat(*Moderation);
    seat.Apply(SettingsOf("seat-3"));
    TSaveWarningBar bar(Host->SaveStatus());
    ASSERT_TRUE(WaitOnline(*seat.Store()));
    EXPECT_EQ(bar.Text(), QString());

    ASSERT_TRUE(teamtest::Server().Stop());
    ASSERT_TRUE(
        gvtest::WaitUntil([&] { return bar.Text().startsWith("Team database offline since "); }, 60000))
        << bar.Text().toStdString();
    EXPECT_TRUE(bar.Text().contains("the server is unreachable")) << bar.Text().toStdString();
    ASSERT_TRUE(teamtest::Server().Start());
    ASSERT_TRUE(gvtest::WaitUntil([&] { return bar.Text().isEmpty(); }, 60000)) << bar.Text().toStdString();

    // Off: the seat works alone and the warning has nothing to say.
    TTeamSettings off = SettingsOf("seat-3");
    off.Enabled = false;
    seat.Apply(off);
    EXPECT_EQ(seat.Store(), nullptr);
    EXPECT_EQ(bar.Text(), QString());
}

TEST_F(TeamShow, GlobalFiltersAndReleasesOfAnotherSeatHoldHereToo)
{
    QObject::connect(
        Here.get(), &TTeamStore::Applied, Here.get(), [this](const TModerationDecision& D) { Applied << D; });
    RegisterModerationFilters();
    ModerationFilters()->SetModeration(Moderation.get());
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    // Seat 2's filters drop a word: they come as the XML of their settings.
    TFilterSettings settings;
    settings.BlockList = "Third";
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement("filters");
    settings.Write(writer);
    writer.writeEndElement();
    TModerationDecision filters = Decision("filters", "global", "");
    filters.Value = xml;
    Other->Keep(filters);
    ASSERT_TRUE(WaitApplied(1));
    EXPECT_EQ(ModerationFilters()->Filter().Global().BlockList, "Third");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    EXPECT_EQ(IDs(*news), QStringList({ "p2", "p1" }));

    // Seat 2 lets the dropped post through: here it goes into the source that dropped it.
    Other->Keep(Decision("release", "p3", "Newsroom"));
    ASSERT_TRUE(WaitApplied(2));
    EXPECT_TRUE(news->ByID("p3"));
    // Nothing of it goes back to the database as this seat's decision.
    ASSERT_TRUE(WaitConfirmed(*Here));
    EXPECT_EQ(Sql("SELECT count(*) FROM gvtallis.decisions WHERE seat = 'seat-1'"), "0");
    UnregisterModerationFilters();
}
