// The core's hooks for the libraries above it: gates that keep items out of live sources and off
// air, approval in the choice of the next item, and the on-air and off-air notices of playback.
#include "content/TGPIItem.h"
#include "content/TItemGates.h"
#include "content/TLiveDataSource.h"
#include "content/gsEvents.h"
#include "tests/engine/PlaybackFixture.h"

#include <QSet>

namespace {

// Refuses arrivals and takes of the IDs it is given, marks admitted items pending when asked, and
// records what it was asked.
struct TRecordingGate : IItemGate {
    QSet<QString> KeepOut;
    QSet<QString> KeepOff;
    bool AdmitPending = false;
    QStringList Takes;

    QString RefuseArrival(TBaseDataSource&, const TContentItem& Item) override
    {
        return KeepOut.contains(Item.ID()) ? QStringLiteral("kept out") : QString();
    }
    void Admit(TBaseDataSource&, TContentItem& Item) override
    {
        if (AdmitPending)
            Item.SetApproval(apPending);
    }
    QString RefuseTake(TBaseDataSource&, const TContentItem& Item, const TTake& Take) override
    {
        Takes << Item.ID() + QLatin1Char(':') + Take.Text();
        return KeepOff.contains(Item.ID()) ? QStringLiteral("kept off ") + Item.ID() : QString();
    }
};

// Records the notices of the playback manager and the refusals of the gates, in order.
struct TNoticeRecorder {
    TgsHost& Host;
    QStringList Notices;
    explicit TNoticeRecorder(TgsHost& H)
        : Host(H)
    {
        Host.PlaybackManager()->EventLinks()->Add(TEventLink::Of<&TNoticeRecorder::OnEvent>(this));
        Host.ItemGates()->EventLinks()->Add(TEventLink::Of<&TNoticeRecorder::OnEvent>(this));
    }
    ~TNoticeRecorder()
    {
        Host.PlaybackManager()->EventLinks()->Remove(TEventLink::Of<&TNoticeRecorder::OnEvent>(this));
        Host.ItemGates()->EventLinks()->Remove(TEventLink::Of<&TNoticeRecorder::OnEvent>(this));
    }
    void OnEvent(int State, void* Data)
    {
        if (State == evItemOnAir || State == evItemOffAir) {
            const auto* notice = static_cast<const TAirNotice*>(Data);
            Notices << QStringLiteral("%1 %2 %3 %4")
                           .arg(State == evItemOnAir ? "on" : "off", notice->Record->ItemID,
                               notice->Scene->SceneName(), notice->Record->Take.Text());
        } else if (State == evTakeRefused) {
            const auto* refusal = static_cast<const TTakeRefusal*>(Data);
            Notices << QStringLiteral("refused %1 %2: %3")
                           .arg(refusal->Item->ID(), refusal->Take.Text(), refusal->Reason);
        }
    }
};

} // namespace

class ItemGates : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        Host->ItemGates()->Add(&Gate);
    }
    void TearDown() override
    {
        Host->ItemGates()->Remove(&Gate);
        PlaybackFixture::TearDown();
    }

    // A live source of the data source manager playing into the lower third, filled through the
    // feeds' entry as a plug-in fills it.
    TLiveDataSource* MakeLiveSource(const QStringList& Ids)
    {
        auto* source = new TLiveDataSource(Host->DataSourceManager());
        Host->DataSourceManager()->AddDataSource(source);
        source->SetStyle(LowerThird);
        IDataSource& link = *source;
        for (const QString& id : Ids)
            link.Add(MakeItem(id));
        return source;
    }

    static QStringList IDs(const TBaseDataSource& Source)
    {
        QStringList ids;
        for (int i = 0; i < Source.Count(); ++i)
            ids << Source.ByIndex(i)->ID();
        return ids;
    }

    TRecordingGate Gate;
};

TEST_F(ItemGates, ARefusedArrivalNeverEntersALiveSourceAndAnAdmittedOneCarriesTheGatesMark)
{
    Gate.KeepOut = { "b" };
    Gate.AdmitPending = true;
    TLiveDataSource* source = MakeLiveSource({ "a", "b", "c" });
    IDataSource& link = *source;
    link.AddAtIndex(MakeItem("b"), 0);
    EXPECT_EQ(IDs(*source), QStringList({ "a", "c" }));
    EXPECT_EQ(source->ByID("a")->Approval(), apPending);

    // A feed that sends an item again refreshes its content; the decision on it stays.
    source->ByID("a")->SetApproval(apApproved);
    link.Add(MakeItem("a"));
    EXPECT_EQ(source->ByID("a")->Approval(), apApproved);

    // Playlists take what the operator copies or loads without asking the gates.
    TPlaylist* playlist = MakePlaylist(LowerThird, { "b" });
    EXPECT_EQ(IDs(*playlist), QStringList({ "b" }));
    EXPECT_EQ(playlist->ByID("b")->Approval(), apApproved);
}

TEST_F(ItemGates, TheOperatorsRefusedTakeAirsNothingAndSaysWhy)
{
    TNoticeRecorder recorder(*Host);
    TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b" });
    Gate.KeepOff = { "a" };
    EXPECT_FALSE(playlist->PlayAndCueNext(playlist->ByID("a"), TTake()));
    EXPECT_FALSE(SceneAt(LowerThird)->Scene()->IsOnline());
    EXPECT_EQ(playlist->ByID("a")->PlayCount(), 0);
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("a")) << "the operator's cue stays";
    EXPECT_EQ(recorder.Notices, QStringList({ "refused a operator: kept off a" }));
}

TEST_F(ItemGates, AutoplayMovesOnFromARefusedItemToTheNextCandidateInEveryOrder)
{
    const struct {
        const char* Name;
        TPlaybackOrder Order;
    } orders[]
        = { { "sequential", poSequential }, { "fewest plays", poLowestPlaycount }, { "random", poRandom } };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.Name);
        TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b", "c" });
        playlist->Config().Order = order.Order;
        playlist->Config().AvoidReplayTime = 0;
        Gate.KeepOff = { "a", "b" };
        TNoticeRecorder recorder(*Host);
        ASSERT_TRUE(playlist->OnSceneShowEvent(nullptr));
        // Not its status: in random order the item just aired may be cued again at once.
        EXPECT_EQ(playlist->ByID("c")->PlayCount(), 1);
        EXPECT_EQ(playlist->ByID("a")->PlayCount() + playlist->ByID("b")->PlayCount(), 0);
        EXPECT_TRUE(recorder.Notices.contains("on c LowerThird autoplay"));
        Gate.KeepOff = { "a", "b", "c" };
        recorder.Notices.clear();
        EXPECT_FALSE(playlist->OnSceneShowEvent(nullptr)) << "nothing is left that may air";
        EXPECT_EQ(recorder.Notices.filter("refused").size(), 3) << recorder.Notices.join('\n').toStdString();
        Host->PlaylistManager()->Delete(playlist);
    }
}

TEST_F(ItemGates, AGPIPlayMovesOnFromARefusedItemToTheNextCandidate)
{
    TLiveDataSource* source = MakeLiveSource({ "d", "e" });
    auto* rule = new TGPIItem;
    rule->SetBoard(2);
    rule->SetPin(3);
    rule->SetAction(gaAnimateOn);
    rule->SetDataSource(source->GUID());
    Host->Config()->AddGPIItem(rule);
    Gate.KeepOff = { "d" };
    TNoticeRecorder recorder(*Host);
    Host->OnGPI(nullptr, 1, 2, true);
    EXPECT_EQ(source->ByID("e")->Status(), csOnAir);
    EXPECT_EQ(recorder.Notices, QStringList({ "refused d GPI 2/3: kept off d", "on e LowerThird GPI 2/3" }));
}

TEST_F(ItemGates, ChoosingSkipsPendingItemsWhereApprovalIsRequiredAndRejectedItemsEverywhere)
{
    // Items a (pending), b (rejected), c (pending), d; d played last.
    const struct {
        TPlaybackOrder Order;
        QSet<QString> Chosen;
        QSet<QString> ChosenWithApproval;
    } cases[] = {
        { poSequential, { "a" }, { "" } },
        { poLowestPlaycount, { "a" }, { "d" } },
        { poRandom, { "a", "c", "d" }, { "d" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Order));
        TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b", "c", "d" });
        playlist->Config().Order = c.Order;
        playlist->Config().AvoidReplayTime = 0;
        playlist->ByID("a")->SetApproval(apPending);
        playlist->ByID("b")->SetApproval(apRejected);
        playlist->ByID("c")->SetApproval(apPending);
        playlist->SetLastOnAirItem(playlist->ByID("d"));
        const auto choices = [playlist] {
            QSet<QString> chosen;
            for (int i = 0; i < 40; ++i) {
                playlist->ChooseNextItem();
                chosen << (playlist->NextItem() ? playlist->NextItem()->ID() : QString(""));
            }
            return chosen;
        };
        EXPECT_EQ(choices(), c.Chosen) << "approval is not required here";
        playlist->Config().RequireApproval = true;
        EXPECT_EQ(choices(), c.ChosenWithApproval);
        Host->PlaylistManager()->Delete(playlist);
    }
}

TEST_F(ItemGates, PlaybackTellsWhichItemWentOnAndOffAirWhereAndByWhatTake)
{
    TNoticeRecorder recorder(*Host);
    TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b" });
    ASSERT_TRUE(playlist->PlayAndCueNext(playlist->ByID("a"), TTake()));
    Advance(30);
    ASSERT_TRUE(playlist->OnSceneShowEvent(nullptr));
    Advance(30);
    playlist->TakeOut();
    Advance(60);
    EXPECT_FALSE(SceneAt(LowerThird)->Scene()->IsOnline());
    EXPECT_EQ(recorder.Notices,
        QStringList({ "on a LowerThird operator", "off a LowerThird operator", "on b LowerThird autoplay",
            "off b LowerThird autoplay" }));
    EXPECT_EQ(Gate.Takes, QStringList({ "a:operator", "b:autoplay" }));
}
