#pragma once
// A program with moderation and the control server on 127.0.0.1, and a client that speaks raw
// HTTP to it over a real socket, so that broken requests can be sent too.
#include "api/TAccessToken.h"
#include "api/TControlServer.h"
#include "tests/moderation/ModerationTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWebSocket>

namespace controltest {

struct THttpAnswer {
    int Status = 0;
    QHash<QByteArray, QByteArray> Headers;
    QByteArray Body;

    // A body that is not a JSON object gives an empty object.
    QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
    // Names are stored in lower case, so any spelling finds them; an absent header reads as empty.
    QByteArray Header(const QByteArray& Name) const { return Headers.value(Name.toLower()); }
};

// One keep-alive connection to the server; over TLS when given the authority to trust.
class THttpClient {
public:
    // From: the local address to connect from (another loopback address for another client).
    explicit THttpClient(
        quint16 Port, const QList<QSslCertificate>& Authority = {}, const QHostAddress& From = {})
    {
        if (!From.isNull())
            FSocket.bind(From);
        if (Authority.isEmpty()) {
            FSocket.connectToHost(QHostAddress::LocalHost, Port);
            gvtest::WaitUntil([this] { return FSocket.state() == QAbstractSocket::ConnectedState; });
            return;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(Authority);
        FSocket.setSslConfiguration(tls);
        FSocket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), Port);
        gvtest::WaitUntil(
            [this] { return FSocket.isEncrypted() || FSocket.state() == QAbstractSocket::UnconnectedState; });
    }

    // Sends Raw as it is and waits for one whole answer; Status 0 when none came.
    THttpAnswer SendRaw(const QByteArray& Raw, int TimeoutMs = 20000)
    {
        FSocket.write(Raw);
        return Receive(TimeoutMs);
    }

    // Waits for the next whole answer; Status 0 when none came.
    THttpAnswer Receive(int TimeoutMs = 20000)
    {
        THttpAnswer answer;
        gvtest::WaitUntil(
            [&] { return TakeAnswer(answer) || FSocket.state() != QAbstractSocket::ConnectedState; },
            TimeoutMs);
        // The server may close right after its last bytes, so the buffer is tried once more after
        // the wait ends.
        if (answer.Status == 0)
            TakeAnswer(answer);
        return answer;
    }

    THttpAnswer Send(const QByteArray& Method, const QString& Path, const QByteArray& Token,
        const QJsonObject& Body = {}, const QByteArray& ExtraHeaders = {})
    {
        return SendRaw(Request(Method, Path, Token, Body, ExtraHeaders));
    }

    static QByteArray Request(const QByteArray& Method, const QString& Path, const QByteArray& Token,
        const QJsonObject& Body = {}, const QByteArray& ExtraHeaders = {})
    {
        // An empty object means no body at all, not "{}"; Content-Length is then still sent, as 0.
        const QByteArray body
            = Body.isEmpty() ? QByteArray() : QJsonDocument(Body).toJson(QJsonDocument::Compact);
        QByteArray raw = Method + ' ' + Path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!Token.isEmpty())
            raw += "Authorization: Bearer " + Token + "\r\n";
        if (!body.isEmpty())
            raw += "Content-Type: application/json\r\n";
        // ExtraHeaders goes in unchanged just before the blank line, so each header in it must end
        // with its own CR LF.
        return raw + "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + ExtraHeaders + "\r\n"
            + body;
    }

    bool Connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    bool Encrypted() const { return FSocket.isEncrypted(); }
    // Sends without waiting for the answer.
    void Write(const QByteArray& Raw) { FSocket.write(Raw); }

private:
    // Cuts one answer from the front of the buffer. Until it is complete, nothing is consumed and
    // Answer is left alone, so the call can be repeated as more bytes arrive.
    bool TakeAnswer(THttpAnswer& Answer)
    {
        FBuffer += FSocket.readAll();
        const qsizetype headEnd = FBuffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QList<QByteArray> lines = FBuffer.left(headEnd).split('\n');
        THttpAnswer answer;
        // "HTTP/1.1 200 OK" split at spaces gives "200" at index 1; a line without that part gives
        // 0.
        answer.Status = lines.first().split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Splitting at LF leaves a CR on each line, which trimmed() removes. A header sent
            // twice keeps its last value.
            answer.Headers.insert(
                lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Only Content-Length marks the end of the body; without it the length is 0.
        const qsizetype length = answer.Headers.value("content-length").toLongLong();
        // The 4 is the blank line's CR LF CR LF: with headEnd at 100 and a length of 20, 124 bytes
        // are needed.
        if (FBuffer.size() < headEnd + 4 + length)
            return false;
        answer.Body = FBuffer.mid(headEnd + 4, length);
        // Bytes beyond this answer stay for the next Receive(), which matters when several
        // requests were written at once.
        FBuffer.remove(0, headEnd + 4 + length);
        Answer = answer;
        return true;
    }

    // Serves both cases: it acts as a plain TCP socket unless the encrypted connect is used.
    QSslSocket FSocket;
    QByteArray FBuffer;
};

// An events socket that keeps what it receives.
class TEventsClient {
public:
    TEventsClient(quint16 Port, const QByteArray& Token, qint64 Since = -1, const QByteArray& Origin = {})
    {
        // A negative Since leaves the query out, while 0 is sent as "?since=0".
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events%2")
                     .arg(Port)
                     .arg(Since >= 0 ? QStringLiteral("?since=%1").arg(Since) : QString())));
        if (!Token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + Token);
        if (!Origin.isEmpty())
            request.setRawHeader("Origin", Origin);
        // Connected before open(), so that the first message cannot be missed.
        QObject::connect(&Socket, &QWebSocket::textMessageReceived,
            [this](const QString& Text) { Messages << QJsonDocument::fromJson(Text.toUtf8()).object(); });
        Socket.open(request);
    }

    // Waits for a message of Type after the first Skip ones; an empty object when none came.
    QJsonObject WaitFor(const QString& Type, int From = 0)
    {
        QJsonObject found;
        gvtest::WaitUntil([&] {
            // The search covers messages already received, so a test may wait for them in any
            // order. Waiting twice for one type finds the same message unless From skips past it.
            for (qsizetype i = From; i < Messages.size(); ++i)
                if (Messages[i].value("type").toString() == Type) {
                    found = Messages[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    QStringList Types() const
    {
        QStringList types;
        for (const QJsonObject& message : Messages)
            types << message.value("type").toString();
        return types;
    }

    QWebSocket Socket;
    QList<QJsonObject> Messages;
};

// The moderation fixture with the control server listening on a free port of 127.0.0.1.
class ControlFixture : public modtest::ModerationFixture {
protected:
    void SetUp() override
    {
        ModerationFixture::SetUp();
        Token = TAccessToken::Generate().toLatin1();
        Settings.Enabled = true;
        Settings.Port = 0;
        TAccessToken::Store(QString::fromLatin1(Token), Settings);
        Control = std::make_unique<TControlServer>(*Host, Moderation.get());
        QString error;
        ASSERT_TRUE(Control->Start(Settings, error)) << error.toStdString();
    }
    void TearDown() override
    {
        Control.reset();
        ModerationFixture::TearDown();
    }

    quint16 Port() const { return Control->Port(); }
    QString SourcePath(const TBaseDataSource& Source, const QString& Rest = {}) const
    {
        // For a Rest of "/play" the path reads "/api/v1/sources/<guid>/play", with the GUID's
        // braces left off.
        return QStringLiteral("/api/v1/sources/") + Source.GUID().toString(QUuid::WithoutBraces) + Rest;
    }
    // The as-run entries of today as "event item taken-by".
    static QStringList AsRunLines()
    {
        QStringList lines;
        // trimmed() drops the trailing space of an entry that has no TakenBy.
        for (const TAsRunEntry& entry : TAsRunLog::ReadDay(QDate::currentDate()))
            lines << QStringLiteral("%1 %2 %3").arg(entry.Event, entry.ItemID, entry.TakenBy).trimmed();
        return lines;
    }

    QByteArray Token;
    TControlApiSettings Settings;
    std::unique_ptr<TControlServer> Control;
};

} // namespace controltest
