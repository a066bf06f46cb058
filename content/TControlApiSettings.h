#pragma once
#include <QString>

// The settings of the control server ("controlapi" in "Config.xml"). The access token itself is
// never stored: only a salted SHA-256 of it, so the file does not give the token away.
struct TControlApiSettings {
    static constexpr int DefaultPort = 8790;

    bool Enabled = false;
    int Port = DefaultPort;
    // The address the server listens on; loopback unless the station opens it up.
    QString BindAddress = QStringLiteral("127.0.0.1");
    // Hexadecimal SHA-256 of the salt followed by the token, and the salt; both empty without a token.
    QString TokenHash;
    QString TokenSalt;
    // The output key, kept as the token is: it opens the output pages and nothing else.
    QString OutputKeyHash;
    QString OutputKeySalt;
    // PEM files the station provides; TLS is on when both are set.
    QString CertificateFile;
    QString KeyFile;

    bool HasToken() const { return !TokenHash.isEmpty() && !TokenSalt.isEmpty(); }
    bool HasOutputKey() const { return !OutputKeyHash.isEmpty() && !OutputKeySalt.isEmpty(); }
    bool UsesTls() const { return !CertificateFile.isEmpty() && !KeyFile.isEmpty(); }
    friend bool operator==(const TControlApiSettings&, const TControlApiSettings&) = default;
};
