#include "foundation/TFeedSecretStore.h"

#include "foundation/AppFolder.h"
#include "foundation/AtomicFile.h"
#include "foundation/TmkLogFile.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

enum TJobResult { jrDone, jrNotFound, jrUnavailable };

// Starts Job and waits for its answer at most TimeoutMs. A job that does not answer in time is
// left to finish on its own (it deletes itself); its answer is then ignored.
TJobResult RunJob(QKeychain::Job* Job, int TimeoutMs, QString* Text = nullptr)
{
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(Job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* Done) {
        finished = true;
        error = Done->error();
        if (Text && error == QKeychain::NoError)
            *Text = static_cast<QKeychain::ReadPasswordJob*>(Done)->textData();
        loop.quit();
    });
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    Job->setAutoDelete(true);
    // Its own fallback writes the secret into a file anyone may read.
    Job->setInsecureFallback(false);
    Job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        return jrUnavailable;
    if (error == QKeychain::NoError)
        return jrDone;
    return error == QKeychain::EntryNotFound ? jrNotFound : jrUnavailable;
}

QJsonObject ReadEntries(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TFeedSecretStore::TFeedSecretStore(const QString& FileName)
    : FFileName(FileName.isEmpty() ? DefaultFileName() : FileName)
{
}

QString TFeedSecretStore::DefaultFileName()
{
    return ApplicationFolder() + QStringLiteral("TwitterSecrets.json");
}

QString TFeedSecretStore::KeychainService()
{
    return QStringLiteral("gvTallis Twitter");
}

TFeedSecretStore::TSecretPlace TFeedSecretStore::Write(const QString& Key, const QString& Secret)
{
    if (Secret.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(KeychainService());
        job->setKey(Key);
        RunJob(job, FKeychainTimeoutMs);
        WriteFileEntry(Key, QString());
        return spNone;
    }
    auto* job = new QKeychain::WritePasswordJob(KeychainService());
    job->setKey(Key);
    job->setTextData(Secret);
    if (RunJob(job, FKeychainTimeoutMs) == jrDone) {
        WriteFileEntry(Key, QString());
        return spKeychain;
    }
    if (WriteFileEntry(Key, Secret))
        return spFile;
    Log(QStringLiteral("Twitter: the access token secret could not be stored: ") + FFileName);
    return spNone;
}

QString TFeedSecretStore::Read(const QString& Key)
{
    auto* job = new QKeychain::ReadPasswordJob(KeychainService());
    job->setKey(Key);
    QString secret;
    if (RunJob(job, FKeychainTimeoutMs, &secret) == jrDone && !secret.isEmpty())
        return secret;
    return ReadFileEntry(Key);
}

QString TFeedSecretStore::ReadFileEntry(const QString& Key) const
{
    return ReadEntries(FFileName).value(Key).toString();
}

bool TFeedSecretStore::WriteFileEntry(const QString& Key, const QString& Secret)
{
    QJsonObject entries = ReadEntries(FFileName);
    if (Secret.isEmpty()) {
        if (!entries.contains(Key))
            return true;
        entries.remove(Key);
    } else {
        if (entries.value(Key).toString() == Secret)
            return true;
        entries.insert(Key, Secret);
    }
    // Restricted before the first byte goes in; the rename keeps the mode.
    QString error;
    const bool written = ReplaceFile(
        FFileName,
        [&entries](QIODevice& file) {
            const QByteArray bytes = QJsonDocument(entries).toJson();
            return file.write(bytes) == bytes.size() ? QString() : file.errorString();
        },
        error, true);
    if (!written)
        Log(QStringLiteral("Cannot save %1: %2").arg(FFileName, error));
    return written;
}
