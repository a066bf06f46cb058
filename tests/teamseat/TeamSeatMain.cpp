// A seat in a process of its own for the tests: it blocks "author-1", "author-2", ... one after
// the other until it is killed, telling on stdout what it made and what the database confirmed.
// Arguments: socket folder, port, database, user, password, seat, journal file.
#include "team/TTeamStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 8)
        return 2;
    TTeamSettings settings;
    settings.Enabled = true;
    settings.Host = arguments[1];
    settings.Port = arguments[2].toInt();
    settings.Database = arguments[3];
    settings.User = arguments[4];
    settings.Password = arguments[5];
    settings.TlsMode = QStringLiteral("disable");
    settings.Seat = arguments[6];
    TTeamStore seat(settings, nullptr, arguments[7]);
    int made = 0;
    QTimer decide;
    QObject::connect(&decide, &QTimer::timeout, [&] {
        if (!seat.IsOnline())
            return;
        TModerationDecision decision;
        decision.Kind = QStringLiteral("block");
        decision.Network = QStringLiteral("X");
        decision.Subject = QStringLiteral("author-%1").arg(++made);
        seat.Keep(decision);
        std::printf("made %d\nconfirmed %d\n", made, made - seat.Waiting());
        std::fflush(stdout);
    });
    decide.start(1);
    return app.exec();
}
