// Blocked and trusted authors, approval and the take-time check on live sources fed by a local feed
// server, with the as-run log they write.
#include "content/gsEvents.h"
#include "engine/TFitService.h"
#include "tests/moderation/ModerationTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace modtest;

namespace {

const QList<TPost> Posts { { "p3", "Mallory", "Third, by Mallory" }, { "p2", "Alice", "Second, by Alice" },
    { "p1", "Bob", "First, by Bob" } };

// The as-run entries of today as "event item taken-by", in order.
QStringList AsRunLines()
{
    QStringList lines;
    for (const TAsRunEntry& entry : TAsRunLog::ReadDay(QDate::currentDate()))
        lines << QStringLiteral("%1 %2 %3").arg(entry.Event, entry.ItemID, entry.TakenBy).trimmed();
    return lines;
}

} // namespace

class ModeratedShow : public ModerationFixture { };

TEST_F(ModeratedShow, ABlockedAuthorsPostsStayOutAndLeaveEveryListUnlessOnAir)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    TPlaylist* show = MakePlaylist(LowerThird, {});
    auto* copy = new TContentItem;
    copy->AssignContent(*news->ByID("p3"));
    copy->GenerateRandomID();
    show->Add(copy);
    ASSERT_TRUE(show->PlayAndCueNext(show->First(), TTake()));

    EXPECT_TRUE(Moderation->BlockAuthor(TAuthor::Of(*news->ByID("p3")), news));
    EXPECT_EQ(IDs(*news), QStringList({ "p2", "p1" }));
    ASSERT_EQ(show->Count(), 1) << "the copy on air stays";
    EXPECT_TRUE(show->First()->Floated()) << "and nothing chooses it again";
    EXPECT_EQ(show->NextItem(), nullptr);

    // A feed that sends the post again, and new posts of the author, are kept out.
    ASSERT_TRUE(Feed(*news, "/news.json", QList<TPost>({ { "p4", "mallory", "Fourth" } }) + Posts));
    EXPECT_EQ(IDs(*news), QStringList({ "p2", "p1" }));
    // A block on another network leaves this one's authors alone.
    EXPECT_TRUE(Moderation->BlockAuthor({ "Elsewhere", "Alice" }));
    EXPECT_EQ(IDs(*news), QStringList({ "p2", "p1" }));
    EXPECT_EQ(AsRunLines().filter("block").size(), 2);
}

TEST_F(ModeratedShow, WithApprovalRequiredAutoplayAndGPIChooseOnlyApprovedItems)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().RequireApproval = true;
    news->Config().Order = poSequential;
    Moderation->TrustAuthor({ QString(), "Bob" });
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    EXPECT_EQ(news->ByID("p3")->Approval(), apPending);
    EXPECT_EQ(news->ByID("p2")->Approval(), apPending);
    EXPECT_EQ(news->ByID("p1")->Approval(), apApproved) << "a trusted author skips approval";
    EXPECT_EQ(news->NextItem(), news->ByID("p1"));

    ASSERT_TRUE(news->OnSceneShowEvent(nullptr));
    EXPECT_EQ(news->ByID("p1")->PlayCount(), 1);
    Advance(30);
    EXPECT_EQ(news->NextItem(), nullptr);
    EXPECT_FALSE(news->OnSceneShowEvent(nullptr)) << "autoplay finds nothing else approved";

    Moderation->Approve(*news, *news->ByID("p3"));
    Moderation->Reject(*news, *news->ByID("p2"));
    EXPECT_EQ(news->NextItem(), news->ByID("p3"));
    AddPlayRule(*news, 1, 4);
    Host->OnGPI(nullptr, 0, 3, true);
    EXPECT_EQ(news->ByID("p3")->Status(), csOnAir);
    EXPECT_EQ(news->ByID("p2")->PlayCount(), 0);
    EXPECT_EQ(news->NextItem(), news->ByID("p1")) << "the rejected item is passed over";
    EXPECT_EQ(AsRunLines(),
        QStringList({ "trust  operator", "on air p1 autoplay", "approve p3 operator", "reject p2 operator",
            "off air p1 autoplay", "on air p3 GPI 1/4" }));
}

TEST_F(ModeratedShow, AnAuthorBlockedWhileTheirItemWaitsCuedIsRefusedAtTakeTimeAndAutoplayMovesOn)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().Order = poSequential;
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    news->SetNextItem(news->ByID("p3"));
    // The list changes without a sweep of the sources, as a filter's list does: the take still checks.
    Moderation->Authors().Add(TAuthorList::akBlocked, { "Newsroom", "Mallory" });
    ASSERT_TRUE(news->OnSceneShowEvent(nullptr));
    EXPECT_EQ(news->ByID("p3")->PlayCount(), 0);
    EXPECT_EQ(news->ByID("p2")->Status(), csOnAir);
    const QList<TAsRunEntry> entries = TAsRunLog::ReadDay(QDate::currentDate());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Event, "refuse");
    EXPECT_EQ(entries[0].ItemID, "p3");
    EXPECT_EQ(entries[0].Scene, "LowerThird");
    EXPECT_EQ(entries[0].Detail, "the author @mallory on Newsroom is blocked");
    EXPECT_EQ(entries[1].Event, "on air");
    EXPECT_EQ(entries[1].ItemID, "p2");

    // The item on air when its author is blocked is floated, and a second take of it is refused.
    Moderation->BlockAuthor({ QString(), "Alice" });
    EXPECT_TRUE(news->ByID("p2")->Floated());
    EXPECT_FALSE(news->PlayAndCueNext(news->ByID("p2"), TTake()));
    EXPECT_EQ(news->ByID("p2")->PlayCount(), 1);
}

TEST_F(ModeratedShow, DecisionsAndAuthorListsSurviveARestart)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().RequireApproval = true;
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    Moderation->Approve(*news, *news->ByID("p3"));
    Moderation->Reject(*news, *news->ByID("p2"));
    Moderation->TrustAuthor({ "Newsroom", "Carol" });
    Moderation.reset();
    Host->DataSourceManager()->Delete(news);

    Moderation = std::make_unique<TModeration>(*Host);
    TLiveDataSource* again = MakeFeedSource("News", "/news.json");
    again->Config().RequireApproval = true;
    ASSERT_TRUE(Feed(*again, "/news.json", QList<TPost>({ { "p5", "Carol", "Fifth" } }) + Posts));
    EXPECT_EQ(again->ByID("p3")->Approval(), apApproved);
    EXPECT_EQ(again->ByID("p2")->Approval(), apRejected);
    EXPECT_EQ(again->ByID("p1")->Approval(), apPending);
    EXPECT_EQ(again->ByID("p5")->Approval(), apApproved);
}

TEST_F(ModeratedShow, TheAsRunFileOfAShowWithManualAutoplayAndGPIPlays)
{
    TLiveDataSource* news = MakeFeedSource("News, \"Live\"", "/news.json");
    news->Config().Order = poSequential;
    ASSERT_TRUE(Feed(
        *news, "/news.json", QList<TPost>({ { "q1", "Ann", "Hello, \"world\"\nsecond line" } }) + Posts));
    AddPlayRule(*news, 2, 1);
    ASSERT_TRUE(news->PlayAndCueNext(news->ByID("q1"), TTake()));
    Advance(30);
    ASSERT_TRUE(news->OnSceneShowEvent(nullptr));
    Advance(30);
    Host->OnGPI(nullptr, 1, 0, true);
    Advance(30);
    news->TakeOut();
    Advance(60);

    gvtest::TempAppFolder& home = Home;
    const QByteArray file
        = home.ReadFile("logs/asrun-" + QDate::currentDate().toString("yyyy-MM-dd") + ".csv");
    const QList<QByteArray> lines = file.split('\n');
    EXPECT_EQ(lines.first(), "UTC,Local,Event,Scene,Data Source,Item ID,Author,Text,Taken By,Detail\r");
    EXPECT_TRUE(file.endsWith("\r\n"));
    EXPECT_TRUE(file.contains(",on air,LowerThird,\"News, \"\"Live\"\"\",q1,Ann,\"Hello, \"\"world\"\" "
                              "second line\",operator,\r\n"))
        << file.toStdString();
    EXPECT_EQ(AsRunLines(),
        QStringList({ "on air q1 operator", "off air q1 operator", "on air p3 autoplay",
            "off air p3 autoplay", "on air p2 GPI 2/1", "off air p2 GPI 2/1" }));
    for (const TAsRunEntry& entry : TAsRunLog::ReadDay(QDate::currentDate())) {
        EXPECT_EQ(entry.Scene, "LowerThird");
        EXPECT_LE(qAbs(entry.Time.secsTo(QDateTime::currentDateTimeUtc())), 60);
    }
}

TEST_F(ModeratedShow, CharactersLeftOutAtTakeTimeAndARefusedOverflowAreInTheAsRunLog)
{
    TFitService fit(
        *Host->ItemGates(), Host->EngineLink(), Host->DataSourceManager(), Host->PlaylistManager());
    TPlaylist* show = MakePlaylist(LowerThird, { "emoji", "long" });
    show->ByID("emoji")
        ->GetField(QStringLiteral("text"))
        ->SetValue(QStringLiteral("Front row \U0001F9D1 tonight"));
    show->ByID("long")
        ->GetField(QStringLiteral("text"))
        ->SetValue(QStringLiteral("So much to say. ").repeated(30));
    show->Config().GlyphPolicy = gpRemoveAtTake;
    show->Config().FitPolicy = fpRefuse;
    show->SyncEvent(evSourceSetupChanged, nullptr);
    ASSERT_TRUE(gvtest::WaitUntil([&] {
        return fit.IsCurrent(*show, *show->ByID("emoji")) && fit.IsCurrent(*show, *show->ByID("long"));
    }));

    ASSERT_TRUE(show->PlayAndCueNext(show->ByID("emoji"), TTake()));
    EXPECT_FALSE(show->PlayAndCueNext(show->ByID("long"), TTake()));
    const QList<TAsRunEntry> entries = TAsRunLog::ReadDay(QDate::currentDate());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Event, "on air");
    EXPECT_EQ(entries[0].Text, "Front row tonight");
    EXPECT_EQ(entries[0].Detail, "left out without a glyph: U+1F9D1");
    EXPECT_EQ(entries[1].Event, "refuse");
    EXPECT_EQ(entries[1].ItemID, "long");
    EXPECT_TRUE(entries[1].Detail.startsWith("it does not fit: text needs "))
        << qPrintable(entries[1].Detail);
    EXPECT_EQ(show->ByID("emoji")->GetFieldValue(fnText), QStringLiteral("Front row \U0001F9D1 tonight"));
}

TEST_F(ModeratedShow, TheOnAirLineCarriesWhatTheMixerSaidAtTheTake)
{
    QStringList asked;
    Moderation->SetAirWitness([&asked](const QString& Scene) {
        asked << Scene;
        return QStringLiteral("not on OBS program");
    });
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    ASSERT_TRUE(Feed(*news, "/news.json", Posts));
    ASSERT_TRUE(news->PlayAndCueNext(news->ByID("p1"), TTake()));
    const QList<TAsRunEntry> entries = TAsRunLog::ReadDay(QDate::currentDate());
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().Event, "on air");
    EXPECT_EQ(entries.last().Detail, "not on OBS program");
    EXPECT_EQ(asked, QStringList { "LowerThird" });
}
