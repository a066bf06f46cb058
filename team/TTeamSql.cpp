#include "team/TTeamSql.h"

#include <libpq-fe.h>

#include <vector>

namespace TeamSql {

namespace {
thread_local QByteArray LastState;
} // namespace

bool Refused()
{
    // SQLSTATE classes 22 (data exception), 23 (integrity constraint) and 54 (program limit).
    return LastState.startsWith("22") || LastState.startsWith("23") || LastState.startsWith("54");
}

void TResultFree::operator()(PGresult* Result) const
{
    PQclear(Result);
}

QByteArray Text(const QString& Value)
{
    QString text = Value;
    text.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    return text.toUtf8();
}

QString TextOf(const PGresult* Result, int Row, int Column)
{
    return QString::fromUtf8(PQgetvalue(Result, Row, Column), PQgetlength(Result, Row, Column));
}

TResult Query(PGconn* Connection, const char* Statement, const QList<QByteArray>& Parameters, QString& Error)
{
    std::vector<const char*> values;
    values.reserve(Parameters.size());
    for (const QByteArray& parameter : Parameters)
        values.push_back(parameter.constData());
    // Without parameters a statement may be several (a migration step).
    TResult result(values.empty() ? PQexec(Connection, Statement)
                                  : PQexecParams(Connection, Statement, int(values.size()), nullptr,
                                      values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        return result;
    LastState = result ? QByteArray(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)) : QByteArray();
    Error = QString::fromUtf8(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(Connection))
                .trimmed();
    if (Error.isEmpty())
        Error = QString::fromUtf8(PQerrorMessage(Connection)).trimmed();
    return nullptr;
}

bool Exec(PGconn* Connection, const char* Statement, const QList<QByteArray>& Parameters, QString& Error)
{
    return bool(Query(Connection, Statement, Parameters, Error));
}

TTransaction::~TTransaction()
{
    if (FOpen)
        PQclear(PQexec(FConnection, "ROLLBACK"));
}

bool TTransaction::Begin(QString& Error)
{
    FOpen = Exec(FConnection, "BEGIN", {}, Error);
    return FOpen;
}

bool TTransaction::Commit(QString& Error)
{
    FOpen = false;
    return Exec(FConnection, "COMMIT", {}, Error);
}

} // namespace TeamSql
