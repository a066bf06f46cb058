#pragma once
#include <QString>

// Where the OBS link finds obs-websocket 5. The password lives in the secret store, never in
// the settings file.
struct TObsLinkSettings {
    bool Enabled = false;
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 4455;
    QString Password;

    // "OBS.ini" in the application folder, the password from the secret store; defaults where
    // the file says nothing or nonsense.
    static TObsLinkSettings Load(const QString& ApplicationFolder);
    // False when the file or the secret could not be written.
    bool Save(const QString& ApplicationFolder) const;
    friend bool operator==(const TObsLinkSettings&, const TObsLinkSettings&) = default;
};
