#pragma once
#include <QString>

// Where the feeds' secrets (access token secrets, the consumer secret, the networks' tokens) are kept,
// so that they never stand in clear in "Sources.xml" or "Config.xml": the desktop's credential store (the
// Secret Service, through QtKeychain), or, when no store answers, a file beside "Sources.xml" that only the
// user can read (mode 0600, replaced atomically). Secrets are keyed by the data source's GUID. Main thread
// only: the store's answers are awaited in a local event loop.
class TFeedSecretStore {
public:
    enum TSecretPlace { spNone, spKeychain, spFile };

    // FileName is the fallback file; empty means DefaultFileName().
    explicit TFeedSecretStore(const QString& FileName = QString());

    // "TwitterSecrets.json" in the application folder.
    static QString DefaultFileName();
    // The credential store's service name the secrets are filed under.
    static QString KeychainService();

    // Stores Secret under Key: in the credential store when it answers (any copy in the file is
    // then removed), otherwise in the file. An empty Secret removes the entry from both. Returns
    // where the secret went; spNone when it was removed or could be written nowhere.
    TSecretPlace Write(const QString& Key, const QString& Secret);
    // The secret stored under Key: the credential store's entry, else the file's; empty when
    // neither holds one.
    QString Read(const QString& Key);

    QString FileName() const { return FFileName; }
    // How long to wait for the credential store before using the file.
    void SetKeychainTimeoutMs(int Value) { FKeychainTimeoutMs = Value; }

private:
    // False when the file could not be written; a missing entry is no change.
    bool WriteFileEntry(const QString& Key, const QString& Secret);
    QString ReadFileEntry(const QString& Key) const;

    QString FFileName;
    int FKeychainTimeoutMs = 10000;
};
