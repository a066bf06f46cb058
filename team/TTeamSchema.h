#pragma once
#include <QString>

typedef struct pg_conn PGconn;

// The program's own schema "gvtallis" in the team database: created and upgraded by numbered
// migrations, each run once, all in one transaction that every seat takes in turn.
namespace TeamSchema {

// The newest version this program knows.
int KnownVersion();
// Brings the schema to KnownVersion(); false with Error in words when it could not, or when the
// schema is newer than this program (which must then not write to it).
bool Migrate(PGconn* Connection, QString& Error);
// Words for what the server said about Connection's last failure.
QString DescribeFailure(PGconn* Connection, const QString& Detail = QString());

} // namespace TeamSchema
