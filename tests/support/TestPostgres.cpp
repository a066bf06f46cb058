#include "tests/support/TestPostgres.h"

#include <QFile>
#include <QProcess>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace gvtest {

namespace {

const QString BinFolder = QStringLiteral("/usr/lib/postgresql/15/bin/");

bool IsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

TestPostgres::TestPostgres()
    : FDir(QStringLiteral("/tmp/gvtallis-pg-XXXXXX"))
    , FSuperPassword(QUuid::createUuid().toString(QUuid::Id128))
{
}

TestPostgres::~TestPostgres()
{
    Stop();
}

QString TestPostgres::SocketFolder() const
{
    return FDir.path();
}

bool TestPostgres::RunAsServerUser(const QString& Program, const QStringList& Arguments)
{
    QProcess process;
    if (IsRoot())
        process.start(QStringLiteral("runuser"),
            QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), Program }
                + Arguments);
    else
        process.start(Program, Arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        FError = QStringLiteral("%1 failed: %2 %3")
                     .arg(Program, QString::fromLocal8Bit(process.readAllStandardError()),
                         process.errorString());
        return false;
    }
    return true;
}

bool TestPostgres::Start()
{
    if (FRunning)
        return true;
    if (!FDir.isValid()) {
        FError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString data = FDir.path() + QStringLiteral("/data");
    if (!FMade) {
        const QString passwordFile = FDir.path() + QStringLiteral("/pw");
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(FSuperPassword.toUtf8()) < 0)
            return false;
        file.close();
        if (IsRoot()) {
            const passwd* user = ::getpwnam("postgres");
            if (!user || ::chown(FDir.path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0
                || ::chown(passwordFile.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0) {
                FError = QStringLiteral("cannot hand the folder to the postgres user");
                return false;
            }
        }
        if (!RunAsServerUser(BinFolder + QStringLiteral("initdb"),
                { QStringLiteral("-D"), data, QStringLiteral("-U"), SuperUser(),
                    QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + passwordFile,
                    QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-instructions"),
                    QStringLiteral("--no-sync") }))
            return false;
        FMade = true;
    }
    FRunning = RunAsServerUser(BinFolder + QStringLiteral("pg_ctl"),
        { QStringLiteral("-D"), data, QStringLiteral("-l"), FDir.path() + QStringLiteral("/server.log"),
            QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("-o"),
            QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=off").arg(FDir.path()).arg(FPort),
            QStringLiteral("start") });
    return FRunning;
}

bool TestPostgres::Stop()
{
    if (!FRunning)
        return true;
    FRunning = !RunAsServerUser(BinFolder + QStringLiteral("pg_ctl"),
        { QStringLiteral("-D"), FDir.path() + QStringLiteral("/data"), QStringLiteral("-m"),
            QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop") });
    return !FRunning;
}

QString TestPostgres::Sql(const QString& Sql, const QString& Database)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), FSuperPassword);
    process.setProcessEnvironment(environment);
    process.start(BinFolder + QStringLiteral("psql"),
        { QStringLiteral("-h"), SocketFolder(), QStringLiteral("-p"), QString::number(FPort),
            QStringLiteral("-U"), SuperUser(), QStringLiteral("-d"), Database, QStringLiteral("-X"),
            QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), Sql });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        FError = QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    }
    FError.clear();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool TestPostgres::CreateUserAndDatabase(
    const QString& User, const QString& Password, const QString& Database)
{
    Sql(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(User, Password));
    if (!FError.isEmpty())
        return false;
    Sql(QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(Database, User));
    return FError.isEmpty();
}

} // namespace gvtest
