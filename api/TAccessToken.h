#pragma once
#include "content/TControlApiSettings.h"

#include <QByteArray>
#include <QString>

// The control API's access token: made once in "Configure", shown once, and kept only as a salted
// hash. A token carries 256 random bits, so one round of SHA-256 guards it as well as a slow hash
// would, and every request can afford the check.
class TAccessToken {
public:
    // A new token: 43 characters of base64url.
    static QString Generate();
    // Keeps Token in Settings as a new salt and the hash; the token itself is not kept.
    static void Store(const QString& Token, TControlApiSettings& Settings);
    // Whether Presented is the token Settings hold; false when they hold none. The comparison
    // takes the same time wherever the hashes differ.
    static bool Matches(const QByteArray& Presented, const TControlApiSettings& Settings);
    // The same for any secret kept as Hash and Salt (the output key).
    static void Store(const QString& Token, QString& HashText, QString& Salt);
    static bool Matches(const QByteArray& Presented, const QString& HashText, const QString& Salt);

private:
    static QByteArray Hash(const QByteArray& Salt, const QByteArray& Token);
};
