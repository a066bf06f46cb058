#include "team/TTeamSchema.h"

#include "team/TTeamSql.h"

#include <QStringList>

#include <libpq-fe.h>

namespace {

// Each step is run once, in order; a step is never changed once released, a new one is added.
const char* const Migrations[] = {
    // 1: the decisions, the as-run record and the notice of each new decision.
    R"sql(
CREATE TABLE gvtallis.decisions (
    id bigserial PRIMARY KEY,
    uid text NOT NULL UNIQUE,
    seat text NOT NULL,
    server_time timestamptz NOT NULL DEFAULT clock_timestamp(),
    decided_at timestamptz NOT NULL,
    offline boolean NOT NULL DEFAULT false,
    kind text NOT NULL,
    network text NOT NULL DEFAULT '',
    subject text NOT NULL,
    value text NOT NULL DEFAULT '',
    who text NOT NULL DEFAULT '');
CREATE TABLE gvtallis.asrun (
    id bigserial PRIMARY KEY,
    uid text NOT NULL UNIQUE,
    seat text NOT NULL,
    server_time timestamptz NOT NULL DEFAULT clock_timestamp(),
    at timestamptz NOT NULL,
    event text NOT NULL DEFAULT '',
    scene text NOT NULL DEFAULT '',
    source text NOT NULL DEFAULT '',
    item_id text NOT NULL DEFAULT '',
    author text NOT NULL DEFAULT '',
    body text NOT NULL DEFAULT '',
    taken_by text NOT NULL DEFAULT '',
    detail text NOT NULL DEFAULT '');
CREATE INDEX asrun_at ON gvtallis.asrun (at);
CREATE FUNCTION gvtallis.append_only() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'the rows of %.% are never changed or removed', TG_TABLE_SCHEMA, TG_TABLE_NAME;
END $$;
CREATE TRIGGER decisions_append_only BEFORE UPDATE OR DELETE ON gvtallis.decisions
    FOR EACH ROW EXECUTE FUNCTION gvtallis.append_only();
CREATE TRIGGER asrun_append_only BEFORE UPDATE OR DELETE ON gvtallis.asrun
    FOR EACH ROW EXECUTE FUNCTION gvtallis.append_only();
CREATE FUNCTION gvtallis.notify_decision() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('gvtallis_decisions', '');
    RETURN NULL;
END $$;
CREATE TRIGGER decisions_notify AFTER INSERT ON gvtallis.decisions
    FOR EACH STATEMENT EXECUTE FUNCTION gvtallis.notify_decision();
)sql",
};

} // namespace

namespace TeamSchema {

int KnownVersion()
{
    return int(std::size(Migrations));
}

QString DescribeFailure(PGconn* Connection, const QString& Detail)
{
    const QString message
        = Detail.isEmpty() ? QString::fromUtf8(PQerrorMessage(Connection)).trimmed() : Detail;
    const QString firstLine = message.section(u'\n', 0, 0).trimmed();
    if (message.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("the password was refused (%1)").arg(firstLine);
    if (message.contains(QLatin1String("no password supplied"))
        || message.contains(QLatin1String("fe_sendauth")))
        return QStringLiteral("the server wants a password and none is set");
    if (message.contains(QLatin1String("permission denied")))
        return QStringLiteral("no rights on the schema gvtallis (%1)").arg(firstLine);
    if (message.contains(QLatin1String("Connection refused"))
        || message.contains(QLatin1String("could not connect")) || message.contains(QLatin1String("timeout"))
        || message.contains(QLatin1String("No such file or directory"))
        || message.contains(QLatin1String("could not translate host name"))
        || message.contains(QLatin1String("server closed the connection"))
        || message.contains(QLatin1String("no connection to the server"))
        || message.contains(QLatin1String("terminating connection")))
        return QStringLiteral("the server is unreachable (%1)").arg(firstLine);
    return firstLine.isEmpty() ? QStringLiteral("the server gave no reason") : firstLine;
}

bool Migrate(PGconn* Connection, QString& Error)
{
    TeamSql::TTransaction transaction(Connection);
    // Seats starting together upgrade one after the other.
    if (!transaction.Begin(Error)
        || !TeamSql::Exec(Connection, "SELECT pg_advisory_xact_lock(7351001)", {}, Error))
        return false;
    TeamSql::TResult exists
        = TeamSql::Query(Connection, "SELECT to_regclass('gvtallis.schema_version') IS NOT NULL", {}, Error);
    if (!exists)
        return false;
    if (PQgetvalue(exists.get(), 0, 0)[0] != 't') {
        if (!TeamSql::Exec(Connection, "CREATE SCHEMA IF NOT EXISTS gvtallis", {}, Error)
            || !TeamSql::Exec(
                Connection, "CREATE TABLE gvtallis.schema_version (version integer NOT NULL)", {}, Error)
            || !TeamSql::Exec(Connection, "INSERT INTO gvtallis.schema_version VALUES (0)", {}, Error))
            return false;
    }
    TeamSql::TResult found = TeamSql::Query(
        Connection, "SELECT coalesce(max(version), 0) FROM gvtallis.schema_version", {}, Error);
    if (!found)
        return false;
    const int version = QByteArray(PQgetvalue(found.get(), 0, 0)).toInt();
    if (version > KnownVersion()) {
        Error = QStringLiteral(
            "the team database's schema is version %1, newer than this program knows (%2): this seat "
            "does not write to it until the program is updated")
                    .arg(version)
                    .arg(KnownVersion());
        return false;
    }
    for (int step = version; step < KnownVersion(); ++step)
        if (!TeamSql::Exec(Connection, Migrations[step], {}, Error)) {
            Error = QStringLiteral("the upgrade of the schema to version %1 failed: %2")
                        .arg(step + 1)
                        .arg(Error);
            return false;
        }
    if (version < KnownVersion()
        && !TeamSql::Exec(Connection, "UPDATE gvtallis.schema_version SET version = $1",
            { QByteArray::number(KnownVersion()) }, Error))
        return false;
    return transaction.Commit(Error);
}

} // namespace TeamSchema
