#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace gvtest {

// A PostgreSQL 15 server of Debian's packages for one test program: a cluster made by initdb in
// a temporary folder, listening only on a Unix socket in that folder, password logins only.
// Started as the "postgres" user when the test runs as root (the server refuses root). Stopped
// and removed with the object.
class TestPostgres {
public:
    TestPostgres();
    ~TestPostgres();
    TestPostgres(const TestPostgres&) = delete;
    TestPostgres& operator=(const TestPostgres&) = delete;

    // Makes the cluster and starts it; false with Error() set.
    bool Start();
    // Stops it ("fast": sessions are ended, as when a server goes down mid-show).
    bool Stop();
    bool Running() const { return FRunning; }
    QString Error() const { return FError; }

    // Where clients connect: the socket's folder as the host, and the port naming the socket.
    QString SocketFolder() const;
    int Port() const { return FPort; }
    QString SuperUser() const { return QStringLiteral("postgres"); }
    QString SuperPassword() const { return FSuperPassword; }

    // Runs Sql through psql as the super user in Database; the output (unaligned, tuples only),
    // or an empty string with Error() set when psql failed.
    QString Sql(const QString& Sql, const QString& Database = QStringLiteral("postgres"));
    // A login role with Password and a database it owns.
    bool CreateUserAndDatabase(const QString& User, const QString& Password, const QString& Database);

private:
    // Runs Program with Arguments as the server's user; false with Error() set.
    bool RunAsServerUser(const QString& Program, const QStringList& Arguments);

    QTemporaryDir FDir;
    int FPort = 54321;
    QString FSuperPassword;
    bool FMade = false;
    bool FRunning = false;
    QString FError;
};

} // namespace gvtest
