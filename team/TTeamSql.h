#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// Small helpers over libpq for the team link's thread: every value travels as a parameter, never
// inside the statement's text.
namespace TeamSql {

struct TResultFree {
    void operator()(PGresult* Result) const;
};
using TResult = std::unique_ptr<PGresult, TResultFree>;

// Text as the server stores it: UTF-8 without NUL characters (which PostgreSQL's text cannot
// hold), each NUL standing as U+FFFD.
QByteArray Text(const QString& Value);
QString TextOf(const PGresult* Result, int Row, int Column);

// Runs Statement with Parameters; the rows when it gave some (or none were asked for), else null
// with Error set to the server's message and the last error's SQLSTATE kept for Refused().
TResult Query(PGconn* Connection, const char* Statement, const QList<QByteArray>& Parameters, QString& Error);
bool Exec(PGconn* Connection, const char* Statement, const QList<QByteArray>& Parameters, QString& Error);
// Whether the last statement that failed on this thread was refused for its values (bad data, a
// broken rule, a value too large), so that sending it again can never succeed.
bool Refused();

// BEGIN ... COMMIT; rolled back when it goes out of scope uncommitted.
class TTransaction {
public:
    explicit TTransaction(PGconn* Connection)
        : FConnection(Connection)
    {
    }
    ~TTransaction();
    bool Begin(QString& Error);
    bool Commit(QString& Error);

private:
    PGconn* FConnection;
    bool FOpen = false;
};

} // namespace TeamSql
