#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// A blocking SMTP client on libcurl: one connection per Send, SASL login with the given
// mechanisms only (a server that offers none of them is refused rather than sent a clear
// password), STARTTLS with peer verification whenever the server offers it.
// One instance per thread; Send may run on any thread.
class TSmtpClient {
public:
    TSmtpClient();

    void SetHost(const QString& Value) { FHost = Value; }
    void SetPort(quint16 Value) { FPort = Value; }
    // The name given in EHLO.
    void SetHeloName(const QString& Value) { FHeloName = Value; }
    void SetUserName(const QString& Value) { FUserName = Value; }
    void SetPassword(const QString& Value) { FPassword = Value; }
    // SASL mechanism names in order of preference; empty: any the server and libcurl share.
    void SetSaslMechanisms(const QStringList& Value) { FSaslMechanisms = Value; }

    // Sends Message (headers, empty line, body; CR LF line ends) from the address Sender to
    // Recipients. False with ErrorText() set on any failure (no host, refused login, refused mail).
    bool Send(const QString& Sender, const QStringList& Recipients, const QByteArray& Message);
    QString ErrorText() const { return FErrorText; }

private:
    QString FHost, FHeloName, FUserName, FPassword;
    quint16 FPort = 25;
    QStringList FSaslMechanisms;
    int FTimeoutSeconds = 60;
    QString FErrorText;
};
