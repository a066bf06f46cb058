#pragma once
// One PostgreSQL server for the whole test program, a fresh database for each test, and seats
// on it.
#include "team/TTeamSettings.h"
#include "team/TTeamStore.h"
#include "tests/support/TestPostgres.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace teamtest {

inline const QString SeatUser = QStringLiteral("seat");
inline const QString SeatPassword = QStringLiteral("seat-login-of-the-tests");

// The server, started on first use and stopped when the test program ends.
inline gvtest::TestPostgres& Server()
{
    static gvtest::TestPostgres* server = [] {
        auto* made = new gvtest::TestPostgres;
        if (!made->Start() || !made->CreateUserAndDatabase(SeatUser, SeatPassword, QStringLiteral("seat")))
            ADD_FAILURE() << "the test server did not start: " << made->Error().toStdString();
        struct TStop : ::testing::Environment {
            explicit TStop(gvtest::TestPostgres* S)
                : Server(S)
            {
            }
            void TearDown() override { delete Server; }
            gvtest::TestPostgres* Server;
        };
        ::testing::AddGlobalTestEnvironment(new TStop(made));
        return made;
    }();
    return *server;
}

// A fresh show database on the server, and seats on it.
class TShow {
public:
    TShow()
    {
        static int shows = 0;
        Database = QStringLiteral("show%1").arg(++shows);
        EXPECT_TRUE(Server().Running()) << Server().Error().toStdString();
        Server().Sql(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(Database, SeatUser));
        EXPECT_TRUE(Server().Error().isEmpty()) << Server().Error().toStdString();
    }
    ~TShow()
    {
        // The server may have been stopped by the test.
        if (!Server().Running()) {
            EXPECT_TRUE(Server().Start()) << Server().Error().toStdString();
        }
    }

    TTeamSettings SettingsOf(const QString& Seat) const
    {
        TTeamSettings settings;
        settings.Enabled = true;
        settings.Host = Server().SocketFolder();
        settings.Port = Server().Port();
        settings.Database = Database;
        settings.User = SeatUser;
        settings.Password = SeatPassword;
        settings.TlsMode = QStringLiteral("disable");
        settings.Seat = Seat;
        return settings;
    }
    // A seat joining Moderation (none: the decisions are only announced), its journal in the
    // show's folder.
    std::unique_ptr<TTeamStore> MakeSeat(const QString& Seat, TModeration* Moderation = nullptr)
    {
        return std::make_unique<TTeamStore>(SettingsOf(Seat), Moderation, JournalOf(Seat));
    }
    QString JournalOf(const QString& Seat) const { return Folder.filePath(Seat + QStringLiteral(".jsonl")); }
    static bool WaitOnline(const TTeamStore& Seat)
    {
        return gvtest::WaitUntil([&] { return Seat.IsOnline(); }, 60000);
    }
    static bool WaitConfirmed(const TTeamStore& Seat)
    {
        return gvtest::WaitUntil([&] { return Seat.IsOnline() && Seat.Waiting() == 0; }, 60000);
    }
    QString Sql(const QString& Statement) const { return Server().Sql(Statement, Database); }

    QTemporaryDir Folder;
    QString Database;
};

class TeamFixture : public ::testing::Test, public TShow { };

// A decision as the moderation hands it over.
inline TModerationDecision Decision(
    const QString& Kind, const QString& Subject, const QString& Network = QStringLiteral("X"))
{
    TModerationDecision decision;
    decision.Kind = Kind;
    decision.Network = Network;
    decision.Subject = Subject;
    decision.Value = Subject;
    decision.Who = QStringLiteral("operator");
    return decision;
}

// What a seat was given by the others, in order.
struct TReceived {
    explicit TReceived(TTeamStore& Seat)
    {
        QObject::connect(
            &Seat, &TTeamStore::Applied, &Seat, [this](const TModerationDecision& D) { Applied << D; });
        QObject::connect(
            &Seat, &TTeamStore::Overruled, &Seat, [this](const TModerationDecision& D) { Overruled << D; });
    }
    bool WaitApplied(int Count)
    {
        return gvtest::WaitUntil([&] { return Applied.size() >= Count; }, 60000);
    }
    QStringList AppliedText() const
    {
        QStringList lines;
        for (const TModerationDecision& d : Applied)
            lines << d.Kind + u' ' + d.Subject + QStringLiteral(" @") + d.Seat;
        return lines;
    }
    QList<TModerationDecision> Applied;
    QList<TModerationDecision> Overruled;
};

} // namespace teamtest
