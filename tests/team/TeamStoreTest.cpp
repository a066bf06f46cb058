#include "team/TTeamLink.h"
#include "tests/team/TeamTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSet>

#include <csignal>

using namespace teamtest;

namespace {

using TeamStore = TeamFixture;

TAsRunEntry AsRun(const QString& Event, const QString& Text)
{
    TAsRunEntry entry;
    entry.Time = QDateTime::currentDateTimeUtc();
    entry.Event = Event;
    entry.Text = Text;
    entry.Author = QStringLiteral("@someone");
    return entry;
}

// Decisions are timed to the millisecond: the next one is later than all before.
void ClockMoves()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    gvtest::WaitUntil([&] { return QDateTime::currentDateTimeUtc() > now.addMSecs(2); });
}

QList<TTeamAsRunRow> ReadAsRun(TTeamStore& Seat, bool EverySeat, QString* Error = nullptr)
{
    QList<TTeamAsRunRow> rows;
    bool done = false;
    Seat.ReadAsRun(QDateTime::currentDateTimeUtc().addSecs(-3600),
        QDateTime::currentDateTimeUtc().addSecs(60), EverySeat,
        [&](const QList<TTeamAsRunRow>& Rows, const QString& Message) {
            rows = Rows;
            if (Error)
                *Error = Message;
            done = true;
        });
    EXPECT_TRUE(gvtest::WaitUntil([&] { return done; }, 60000));
    return rows;
}

} // namespace

TEST_F(TeamStore, SeatsShareDecisionsLiveAndALateSeatReadsTheCurrentState)
{
    auto a = MakeSeat("seat-1");
    auto b = MakeSeat("seat-2");
    TReceived atA(*a), atB(*b);
    ASSERT_TRUE(WaitOnline(*a) && WaitOnline(*b));
    EXPECT_EQ(Sql("SELECT version FROM gvtallis.schema_version"), "1");

    a->Keep(Decision("block", "troll"));
    ASSERT_TRUE(atB.WaitApplied(1));
    EXPECT_EQ(atB.AppliedText(), QStringList({ "block troll @seat-1" }));
    EXPECT_EQ(atB.Applied[0].Network, "X");
    EXPECT_FALSE(atB.Applied[0].Offline);
    b->Keep(Decision("approve", "item-1"));
    b->Keep(Decision("release", "item-2"));
    ASSERT_TRUE(atA.WaitApplied(2));
    EXPECT_EQ(atA.AppliedText(), QStringList({ "approve item-1 @seat-2", "release item-2 @seat-2" }));

    // Superseded decisions are not handed to a seat that joins later, and releases are no state.
    a->Keep(Decision("block", "old"));
    a->Keep(Decision("unblock", "old"));
    ASSERT_TRUE(WaitConfirmed(*a));
    auto c = MakeSeat("seat-3");
    TReceived atC(*c);
    ASSERT_TRUE(atC.WaitApplied(3));
    QStringList joined = atC.AppliedText();
    joined.sort();
    EXPECT_EQ(
        joined, QStringList({ "approve item-1 @seat-2", "block troll @seat-1", "unblock old @seat-1" }));
    EXPECT_TRUE(atA.Overruled.isEmpty() && atB.Overruled.isEmpty() && atC.Overruled.isEmpty());

    // The decisions table is append-only.
    Sql("UPDATE gvtallis.decisions SET value = 'changed'");
    EXPECT_TRUE(Server().Error().contains("never changed")) << Server().Error().toStdString();
}

TEST_F(TeamStore, TheShowsAsRunHoldsEverySeatAndExportsWithTheSeat)
{
    auto a = MakeSeat("seat-1");
    auto b = MakeSeat("seat-2");
    ASSERT_TRUE(WaitOnline(*a) && WaitOnline(*b));
    a->KeepAsRun(AsRun("on air", "from one"));
    b->KeepAsRun(AsRun("on air", "from two"));
    ASSERT_TRUE(WaitConfirmed(*a) && WaitConfirmed(*b));

    const QList<TTeamAsRunRow> every = ReadAsRun(*b, true);
    ASSERT_EQ(every.size(), 2);
    QStringList seats { every[0].Seat, every[1].Seat };
    seats.sort();
    EXPECT_EQ(seats, QStringList({ "seat-1", "seat-2" }));
    const QList<TTeamAsRunRow> own = ReadAsRun(*b, false);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].Entry.Text, "from two");
    EXPECT_EQ(own[0].Entry.Event, "on air");

    const QString file = Folder.filePath("show.csv");
    QString error;
    ASSERT_TRUE(TTeamStore::Export(every, file, error)) << error.toStdString();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_TRUE(lines[0].startsWith("Seat,"));
    EXPECT_TRUE(lines[1].startsWith("seat-1,") || lines[1].startsWith("seat-2,"));
}

TEST_F(TeamStore, HostileTextsInEveryColumnArriveAsTheyWereMade)
{
    const QString nul = QString(QChar(u'\0'));
    const QString big = QString(1 << 20, u'x');
    const QStringList hostile { QStringLiteral("'); DROP TABLE gvtallis.decisions; --"),
        QStringLiteral("a\"b'c\\d$1"), QStringLiteral("before") + nul + QStringLiteral("after"), big,
        QStringLiteral("\u202Eevil\U0001F600") };
    auto a = MakeSeat("o'brien \"seat\"");
    auto b = MakeSeat("seat-2");
    TReceived atB(*b);
    ASSERT_TRUE(WaitOnline(*a) && WaitOnline(*b));
    for (const QString& text : hostile) {
        TModerationDecision decision = Decision("block", text, text);
        decision.Value = text;
        decision.Who = text;
        a->Keep(decision);
        a->KeepAsRun(AsRun(text, text));
    }
    ASSERT_TRUE(atB.WaitApplied(hostile.size()));
    for (int i = 0; i < hostile.size(); ++i) {
        // PostgreSQL's text holds no NUL: it arrives as the replacement character.
        QString expected = hostile[i];
        expected.replace(nul, QString(QChar(QChar::ReplacementCharacter)));
        const TModerationDecision& got = atB.Applied[i];
        EXPECT_EQ(got.Subject, expected) << i;
        EXPECT_EQ(got.Network, expected) << i;
        EXPECT_EQ(got.Value, expected) << i;
        EXPECT_EQ(got.Who, expected) << i;
        EXPECT_EQ(got.Seat, "o'brien \"seat\"");
    }
    ASSERT_TRUE(WaitConfirmed(*a));
    const QList<TTeamAsRunRow> rows = ReadAsRun(*b, true);
    ASSERT_EQ(rows.size(), hostile.size());
    EXPECT_EQ(rows[3].Entry.Text.size(), big.size());
    EXPECT_EQ(Sql("SELECT count(*) FROM gvtallis.decisions"), QString::number(hostile.size()));
}

TEST_F(TeamStore, ServerStoppedMidShowThenBackTheJournalsAreWrittenAndTheSeatsConverge)
{
    auto a = MakeSeat("seat-1");
    auto b = MakeSeat("seat-2");
    TReceived atA(*a), atB(*b);
    ASSERT_TRUE(WaitOnline(*a) && WaitOnline(*b));

    ASSERT_TRUE(Server().Stop());
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !a->IsOnline() && !b->IsOnline(); }, 60000));
    EXPECT_TRUE(a->Warning().startsWith("Team database offline since ")) << a->Warning().toStdString();
    EXPECT_TRUE(a->OfflineReason().contains("unreachable")) << a->OfflineReason().toStdString();
    a->Keep(Decision("block", "one"));
    a->Keep(Decision("trust", "two"));
    b->Keep(Decision("reject", "item-3"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return QFile(JournalOf("seat-1")).size() > 0; }));

    // A seat restarted while the server is down keeps its journal too.
    a.reset();
    a = MakeSeat("seat-1");
    TReceived atNewA(*a);
    ASSERT_TRUE(Server().Start());
    ASSERT_TRUE(WaitConfirmed(*a) && WaitConfirmed(*b));
    ASSERT_TRUE(atB.WaitApplied(2));
    ASSERT_TRUE(atNewA.WaitApplied(1));
    EXPECT_EQ(atB.AppliedText(), QStringList({ "block one @seat-1", "trust two @seat-1" }));
    EXPECT_TRUE(atB.Applied[0].Offline);
    EXPECT_EQ(atNewA.AppliedText(), QStringList({ "reject item-3 @seat-2" }));
    EXPECT_EQ(Sql("SELECT count(*) FROM gvtallis.decisions"), "3");
    EXPECT_EQ(QFile(JournalOf("seat-1")).size(), 0);
    EXPECT_TRUE(a->Warning().isEmpty());
}

TEST_F(TeamStore, TheLaterDecisionWinsButAnOfflineOneNeverUndoesALaterOnlineBlockOrRejection)
{
    auto a = MakeSeat("seat-1");
    auto b = MakeSeat("seat-2");
    ASSERT_TRUE(WaitOnline(*a) && WaitOnline(*b));
    TReceived atA(*a), atB(*b);
    // Seat 1 loses the server (its cable, say) while seat 2 goes on.
    TTeamSettings cut = SettingsOf("seat-1");
    cut.Port = Server().Port() + 1;
    a->Reconfigure(cut);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !a->IsOnline(); }, 60000));

    a->Keep(Decision("unblock", "troll"));
    a->Keep(Decision("approve", "item-7"));
    ClockMoves();
    b->Keep(Decision("block", "troll"));
    b->Keep(Decision("reject", "item-7"));
    b->Keep(Decision("reject", "item-8"));
    ASSERT_TRUE(WaitConfirmed(*b));
    ClockMoves();
    // A decision made offline after the online one still wins.
    a->Keep(Decision("approve", "item-8"));

    a->Reconfigure(SettingsOf("seat-1"));
    ASSERT_TRUE(WaitConfirmed(*a));
    ASSERT_TRUE(atA.WaitApplied(2));
    ASSERT_TRUE(atB.WaitApplied(1));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return atB.Overruled.size() >= 2; }, 60000));
    EXPECT_EQ(atA.AppliedText(), QStringList({ "block troll @seat-2", "reject item-7 @seat-2" }));
    EXPECT_EQ(atA.Overruled.size(), 1) << "the rejection of item-8 came before seat 1 approved it";
    EXPECT_EQ(atB.AppliedText(), QStringList({ "approve item-8 @seat-1" }));
    ASSERT_EQ(atB.Overruled.size(), 2);
    EXPECT_EQ(atB.Overruled[0].Kind, "unblock");
    EXPECT_EQ(atB.Overruled[1].Kind, "approve");
    // The record keeps both sides.
    EXPECT_EQ(Sql("SELECT count(*) FROM gvtallis.decisions WHERE offline"), "3");
}

TEST_F(TeamStore, ASchemaNewerThanTheProgramIsNotWrittenTo)
{
    {
        auto first = MakeSeat("seat-1");
        ASSERT_TRUE(WaitOnline(*first));
    }
    Sql("UPDATE gvtallis.schema_version SET version = 99");
    auto seat = MakeSeat("seat-2");
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !seat->OfflineReason().isEmpty(); }, 60000));
    EXPECT_TRUE(seat->OfflineReason().contains("schema is version 99, newer than this program knows (1)"))
        << seat->OfflineReason().toStdString();
    seat->Keep(Decision("block", "troll"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return QFile(JournalOf("seat-2")).size() > 0; }));
    EXPECT_EQ(Sql("SELECT count(*) FROM gvtallis.decisions"), "0");
    EXPECT_EQ(TTeamLink::Probe(SettingsOf("seat-3")), seat->OfflineReason());
}

TEST_F(TeamStore, TheTestSaysWhatIsWrongInWords)
{
    Server().Sql("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'guest') THEN "
                 "CREATE ROLE guest LOGIN PASSWORD 'guest-pw'; END IF; END $$");
    {
        auto owner = MakeSeat("seat-1");
        ASSERT_TRUE(WaitOnline(*owner));
    }
    TTeamSettings works = SettingsOf("seat-1");
    TTeamSettings unreachable = works;
    unreachable.Port = works.Port + 1;
    TTeamSettings refused = works;
    refused.Password = "wrong";
    TTeamSettings noRights = works;
    noRights.User = "guest";
    noRights.Password = "guest-pw";
    TTeamSettings byUri = works;
    byUri.Host.clear();
    byUri.Database.clear();
    byUri.Uri = QStringLiteral("postgresql:///%1?host=%2&port=%3").arg(Database, works.Host).arg(works.Port);
    const struct {
        const char* Case;
        TTeamSettings Settings;
        const char* Says;
    } cases[] = {
        { "works", works, "" },
        { "by URI", byUri, "" },
        { "unreachable", unreachable, "the server is unreachable" },
        { "password", refused, "the password was refused" },
        { "rights", noRights, "no rights on the schema gvtallis" },
    };
    for (const auto& c : cases) {
        const QString said = TTeamLink::Probe(c.Settings);
        if (!*c.Says)
            EXPECT_EQ(said, QString()) << c.Case;
        else
            EXPECT_TRUE(said.startsWith(c.Says)) << c.Case << ": " << said.toStdString();
    }
}

TEST_F(TeamStore, APasswordChangedMidShowIsSaidAndANewOneBringsTheSeatBack)
{
    Server().Sql("CREATE ROLE seat4 LOGIN PASSWORD 'first'");
    Sql("GRANT ALL ON SCHEMA public TO seat4");
    {
        auto owner = MakeSeat("seat-1");
        ASSERT_TRUE(WaitOnline(*owner));
    }
    Sql("GRANT USAGE ON SCHEMA gvtallis TO seat4; GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA gvtallis TO "
        "seat4; "
        "GRANT USAGE ON ALL SEQUENCES IN SCHEMA gvtallis TO seat4");
    TTeamSettings settings = SettingsOf("seat-4");
    settings.User = "seat4";
    settings.Password = "first";
    TTeamStore seat(settings, nullptr, JournalOf("seat-4"));
    ASSERT_TRUE(WaitOnline(seat));

    Server().Sql("ALTER ROLE seat4 PASSWORD 'second'; SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                 "WHERE usename = 'seat4'");
    ASSERT_TRUE(
        gvtest::WaitUntil([&] { return seat.OfflineReason().startsWith("the password was refused"); }, 60000))
        << seat.OfflineReason().toStdString();
    seat.Keep(Decision("block", "troll"));
    settings.Password = "second";
    seat.Reconfigure(settings);
    ASSERT_TRUE(WaitConfirmed(seat));
    EXPECT_EQ(
        Sql("SELECT seat || ' ' || kind || ' ' || subject FROM gvtallis.decisions"), "seat-4 block troll");
}

TEST_F(TeamStore, ASeatKilledDuringAWriteLosesNothingAndNothingIsAppliedTwice)
{
    auto b = MakeSeat("seat-2");
    TReceived atB(*b);
    ASSERT_TRUE(WaitOnline(*b));
    const TTeamSettings settings = SettingsOf("seat-1");
    QProcess child;
    child.start(QStringLiteral(GV_TEAM_SEAT),
        { settings.Host, QString::number(settings.Port), settings.Database, settings.User, settings.Password,
            settings.Seat, JournalOf("seat-1") });
    ASSERT_TRUE(child.waitForStarted(60000));
    int made = 0;
    int confirmed = 0;
    QByteArray output;
    ASSERT_TRUE(gvtest::WaitUntil(
        [&] {
            output += child.readAllStandardOutput();
            while (output.contains('\n')) {
                const QByteArray line = output.left(output.indexOf('\n'));
                output.remove(0, line.size() + 1);
                (line.startsWith("made ") ? made : confirmed) = line.mid(line.indexOf(' ') + 1).toInt();
            }
            return made >= 300 && confirmed >= 100;
        },
        120000))
        << "made " << made << ", confirmed " << confirmed;
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(60000));

    auto again = MakeSeat("seat-1");
    ASSERT_TRUE(WaitConfirmed(*again));
    const int stored = Sql("SELECT count(*) FROM gvtallis.decisions WHERE seat = 'seat-1'").toInt();
    // In order and without a gap: the rows are author-1 to author-<stored>.
    EXPECT_EQ(Sql("SELECT max(substr(subject, 8)::int) FROM gvtallis.decisions"), QString::number(stored));
    EXPECT_GE(stored, confirmed);
    ASSERT_TRUE(atB.WaitApplied(stored));
    gvtest::SpinFor(200);
    QSet<QString> ids;
    for (const TModerationDecision& decision : atB.Applied)
        ids.insert(decision.Id);
    EXPECT_EQ(ids.size(), atB.Applied.size()) << "a decision reached seat 2 twice";
    EXPECT_EQ(atB.Applied.size(), stored);
}

TEST_F(TeamStore, ASeatClosedRightAfterADecisionHasItStored)
{
    {
        auto seat = MakeSeat("seat-1");
        ASSERT_TRUE(WaitOnline(*seat));
        for (int i = 0; i < 50; ++i)
            seat->Keep(Decision("block", QStringLiteral("author-%1").arg(i)));
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM gvtallis.decisions"), "50");
    EXPECT_EQ(QFile(JournalOf("seat-1")).size(), 0);
}
