#pragma once
#include <QString>

#include <utility>
#include <vector>

// How this seat reaches the show's team database: a PostgreSQL server by its parts, or by a
// "postgresql://" URI (its parts then win over the fields), and the seat's name in the show. Kept in
// "Team.json" of the application folder; the password in the desktop's credential store.
struct TTeamSettings {
    bool Enabled = false;
    QString Host;
    int Port = 5432;
    QString Database;
    QString User;
    QString Password;
    // libpq's sslmode: "disable", "prefer", "require", "verify-ca", "verify-full".
    QString TlsMode = QStringLiteral("prefer");
    QString Uri;
    QString Seat;

    // The computer's host name: the seat's name unless the operator gives another.
    static QString DefaultSeat();
    QString SeatName() const { return Seat.trimmed().isEmpty() ? DefaultSeat() : Seat.trimmed(); }
    // libpq's keywords and values: never one string, so no value can add a keyword of its own.
    std::vector<std::pair<QByteArray, QByteArray>> ConnectionParameters() const;
    // "host:port/database" or the URI without its password, for the log and the warning bar.
    QString Describe() const;

    static QString FileName();
    // The stored settings; defaults when there are none (logged when the file is damaged).
    static TTeamSettings Load();
    // False (logged) when the file could not be written.
    bool Save() const;

    friend bool operator==(const TTeamSettings&, const TTeamSettings&) = default;
};
