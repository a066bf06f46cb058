/*
 * Plays the server side of SMTP over plain POSIX sockets so that tests can inspect what a client
 * sent. The constructor binds and listens, then starts a thread that accepts one client at a time
 * and runs its whole session in Serve. One mail record is filled command by command and copied to
 * the shared list when its data ends. FLock guards the lists that tests read, and the waits poll
 * in short steps so that the destructor can end the thread through FStop.
 */
#include "tests/support/TestSmtpServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gvtest {

namespace {

// Reads one line (without CR LF) from the socket; false on end of stream, error or stop.
bool ReadLine(int Socket, QByteArray& Buffer, QByteArray& Line, const std::atomic<bool>& Stop)
{
    while (true) {
        // Buffer belongs to the caller and outlives the call: one recv may bring several lines,
        // and what follows the first CR LF is kept for the next call.
        const qsizetype end = Buffer.indexOf("\r\n");
        if (end >= 0) {
            Line = Buffer.left(end);
            Buffer.remove(0, end + 2);
            return true;
        }
        // The 100 ms limit bounds how long a silent client can delay shutdown; after a timeout the
        // loop simply polls again.
        pollfd wait { Socket, POLLIN, 0 };
        const int ready = ::poll(&wait, 1, 100);
        if (Stop)
            return false;
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(Socket, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        Buffer.append(chunk, got);
    }
}

void Reply(int Socket, const QByteArray& Text)
{
    const QByteArray line = Text + "\r\n";
    // MSG_NOSIGNAL keeps a client that has already closed from killing the test program with
    // SIGPIPE. The result is ignored because a lost connection ends the session at a later read.
    [[maybe_unused]] const ssize_t sent = ::send(Socket, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
}

// Takes what stands between the angle brackets: "FROM:<user> SIZE=10" gives "user". The empty
// sender "<>" gives an empty string, and so does an argument without brackets.
QString Address(const QByteArray& Argument)
{
    const qsizetype open = Argument.indexOf('<'), close = Argument.lastIndexOf('>');
    return open >= 0 && close > open ? QString::fromUtf8(Argument.mid(open + 1, close - open - 1))
                                     : QString();
}

} // namespace

QByteArray TestSmtpServer::TMail::Header(const QByteArray& Name) const
{
    // The colon is part of the prefix, so asking for "To" does not match a longer name that begins
    // the same way. For "Subject: Hi" the result is " Hi".
    const QByteArray prefix = Name.toLower() + ':';
    for (const QByteArray& line : Data.left(Data.indexOf("\r\n\r\n")).split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        if (trimmed.toLower().startsWith(prefix))
            return trimmed.mid(prefix.size());
    }
    return {};
}

QByteArray TestSmtpServer::TMail::Body() const
{
    const qsizetype end = Data.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : Data.mid(end + 4);
}

// Port 0 lets the system choose a free port, which getsockname then reads back. The socket listens
// before the constructor returns, so a client may connect at once and wait in the backlog. If a
// step fails, no thread starts and Port() stays 0.
TestSmtpServer::TestSmtpServer(const QString& UserName, const QString& Password)
    : FUserName(UserName)
    , FPassword(Password)
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(FListener, 4) != 0
        || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Run(); });
}

TestSmtpServer::~TestSmtpServer()
{
    // The order matters: the flag ends the loops, the join waits for them, and only then is the
    // listener closed, since the thread polls it until it ends.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FListener >= 0)
        ::close(FListener);
}

std::vector<TestSmtpServer::TMail> TestSmtpServer::Mails() const
{
    std::lock_guard guard(FLock);
    return FMails;
}

QStringList TestSmtpServer::AuthMechanisms() const
{
    std::lock_guard guard(FLock);
    return FAuthMechanisms;
}

void TestSmtpServer::Run()
{
    while (!FStop) {
        pollfd wait { FListener, POLLIN, 0 };
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Blocks until this session is over; further clients wait in the listen backlog.
        Serve(client);
        ::close(client);
    }
}

void TestSmtpServer::Serve(int Client)
{
    QByteArray buffer, line;
    // Lives for the whole session, so the greeting name and the authenticated user carry over to
    // each mail sent on the same connection.
    TMail mail;
    bool authenticated = false;
    Reply(Client, "220 localhost ESMTP test server");
    while (ReadLine(Client, buffer, line, FStop)) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
        const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1);
        if (verb == "EHLO" || verb == "HELO") {
            mail.Helo = QString::fromUtf8(argument);
            // A hyphen after the code announces more lines, and a blank marks the last one, so the
            // order of these replies matters.
            Reply(Client, "250-localhost");
            Reply(Client, "250-AUTH CRAM-MD5");
            Reply(Client, "250 8BITMIME");
        } else if (verb == "AUTH") {
            if (argument.trimmed().toUpper() != "CRAM-MD5") {
                Reply(Client, "504 Unrecognized authentication type");
                continue;
            }
            // The time makes the challenge differ between logins, so the expected digest differs
            // too.
            const QByteArray challenge
                = "<" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ".test@localhost>";
            Reply(Client, "334 " + challenge.toBase64());
            if (!ReadLine(Client, buffer, line, FStop))
                return;
            const QByteArray answer = QByteArray::fromBase64(line);
            // CRAM-MD5 answers with the user name, a blank and the hex HMAC-MD5 of the challenge,
            // keyed with the password. The challenge is hashed as plain text, not in the base64
            // form that was sent.
            const QByteArray expected = FUserName.toUtf8() + ' '
                + QMessageAuthenticationCode::hash(challenge, FPassword.toUtf8(), QCryptographicHash::Md5)
                      .toHex();
            authenticated = answer == expected;
            if (authenticated) {
                mail.AuthUser = FUserName;
                std::lock_guard guard(FLock);
                FAuthMechanisms << QStringLiteral("CRAM-MD5");
            }
            Reply(Client, authenticated ? "235 Authentication successful" : "535 Authentication failed");
        } else if (verb == "MAIL") {
            if (!authenticated) {
                Reply(Client, "530 Authentication required");
                continue;
            }
            mail.From = Address(argument);
            // A second mail in the session must not inherit the recipients of the first.
            mail.Recipients.clear();
            Reply(Client, "250 OK");
        } else if (verb == "RCPT") {
            // A refused recipient is not stored, so if none was accepted, DATA is answered with
            // 554.
            if (FRefuseMail) {
                Reply(Client, "550 Mailbox unavailable");
                continue;
            }
            mail.Recipients << Address(argument);
            Reply(Client, "250 OK");
        } else if (verb == "DATA") {
            if (mail.Recipients.isEmpty()) {
                Reply(Client, "554 No valid recipients");
                continue;
            }
            Reply(Client, "354 End data with <CR><LF>.<CR><LF>");
            mail.Data.clear();
            // A lone dot ends the message. Clients double a leading dot in the text, so "..x"
            // arrives here and is stored as ".x".
            while (ReadLine(Client, buffer, line, FStop) && line != ".")
                mail.Data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            {
                // Stored before the reply goes out, so a client that has seen the 250 finds its
                // mail in Mails().
                std::lock_guard guard(FLock);
                FMails.push_back(mail);
            }
            Reply(Client, "250 OK: queued");
        } else if (verb == "QUIT") {
            Reply(Client, "221 Bye");
            return;
        } else if (verb == "RSET" || verb == "NOOP") {
            Reply(Client, "250 OK");
        } else {
            Reply(Client, "502 Command not implemented");
        }
    }
}

} // namespace gvtest
