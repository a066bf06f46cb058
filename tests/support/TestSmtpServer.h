#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace gvtest {

// A small SMTP server on 127.0.0.1 for tests. It runs on its own thread, so a client that
// blocks the main thread can still talk to it. It offers AUTH CRAM-MD5 only, checks the digest
// against the password it was given, and keeps every accepted mail. Sessions are served one
// after the other.
class TestSmtpServer {
public:
    struct TMail {
        QString Helo;
        QString AuthUser;
        QString From;
        QStringList Recipients;
        // The message as sent, dot-stuffing undone; CR LF line ends.
        QByteArray Data;

        // The value of the first header named Name (unfolded, the separating blank kept), or empty.
        QByteArray Header(const QByteArray& Name) const;
        // Everything after the empty line that ends the headers.
        QByteArray Body() const;
    };

    TestSmtpServer(const QString& UserName, const QString& Password);
    ~TestSmtpServer();
    TestSmtpServer(const TestSmtpServer&) = delete;
    TestSmtpServer& operator=(const TestSmtpServer&) = delete;

    quint16 Port() const { return FPort; }
    // When set, every recipient is refused with 550.
    void SetRefuseMail(bool Value) { FRefuseMail = Value; }
    // Copies of the mails accepted so far.
    std::vector<TMail> Mails() const;
    // The SASL mechanisms clients authenticated with, in order.
    QStringList AuthMechanisms() const;

private:
    void Run();
    void Serve(int Client);

    QString FUserName, FPassword;
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop { false };
    std::atomic<bool> FRefuseMail { false };
    mutable std::mutex FLock;
    std::vector<TMail> FMails;
    QStringList FAuthMechanisms;
    std::thread FThread;
};

} // namespace gvtest
