#include "obslink/TObsWebSocketClient.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcObsSocket, "obslink.socket")

namespace {

enum TOpCode {
    opHello = 0,
    opIdentify = 1,
    opIdentified = 2,
    opEvent = 5,
    opRequest = 6,
    opRequestResponse = 7
};
// Events of general, config, scenes, inputs, transitions, filters, outputs, scene items, media
// inputs, vendors and the UI: everything but the high-volume ones.
constexpr int EventsAllLowVolume = 0x7FF;
constexpr int RpcVersion = 1;

QString Base64Sha256(const QByteArray& Data)
{
    return QString::fromLatin1(QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toBase64());
}

} // namespace

TObsWebSocketClient::TObsWebSocketClient(QObject* Parent)
    : QObject(Parent)
{
    // A child, so that it moves to the thread its client is moved to.
    FSocket.setParent(this);
    connect(&FSocket, &QWebSocket::textMessageReceived, this, &TObsWebSocketClient::OnMessage);
    connect(&FSocket, &QWebSocket::connected, this, [this] { FReached = true; });
    connect(&FSocket, &QWebSocket::disconnected, this, [this] {
        Finish(FReached ? CloseReasonText(int(FSocket.closeCode()), FSocket.closeReason())
                        : QStringLiteral("OBS is not reachable: ") + FSocket.errorString());
    });
    connect(&FSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError Error) {
            qCInfo(lcObsSocket).noquote() << "obs-websocket:" << FSocket.errorString();
            if (Error == QAbstractSocket::ConnectionRefusedError
                || Error == QAbstractSocket::HostNotFoundError)
                Finish(QStringLiteral("OBS is not reachable: ") + FSocket.errorString());
        });
}

TObsWebSocketClient::~TObsWebSocketClient()
{
    // The socket says it disconnected while it is destroyed, after this object's members are gone.
    disconnect(&FSocket, nullptr, this, nullptr);
}

void TObsWebSocketClient::Open(const QUrl& Url, const QString& Password)
{
    FPassword = Password;
    FOpen = false;
    FSocket.abort();
    FIdentified = false;
    FOpen = true;
    FReached = false;
    FSocket.open(Url);
}

void TObsWebSocketClient::Finish(const QString& Reason)
{
    // A refused connection reports an error and may report a disconnection too: one Closed.
    if (!FOpen)
        return;
    FOpen = false;
    FIdentified = false;
    emit Closed(Reason);
}

void TObsWebSocketClient::Close()
{
    FOpen = false;
    FIdentified = false;
    FSocket.abort();
}

QString TObsWebSocketClient::Authentication(
    const QString& Password, const QString& Salt, const QString& Challenge)
{
    const QString secret = Base64Sha256((Password + Salt).toUtf8());
    return Base64Sha256((secret + Challenge).toUtf8());
}

QString TObsWebSocketClient::CloseReasonText(int Code, const QString& Reason)
{
    switch (Code) {
    case 4009:
        return QStringLiteral("OBS refused the password");
    case 4010:
        return QStringLiteral("OBS speaks another version of obs-websocket");
    case 1000:
    case 1001:
        return QStringLiteral("OBS closed the connection");
    default:
        return Reason.isEmpty() ? QStringLiteral("The connection to OBS ended")
                                : QStringLiteral("OBS: ") + Reason;
    }
}

QString TObsWebSocketClient::Request(const QString& Type, const QJsonObject& Data)
{
    if (!FIdentified)
        return QString();
    const QString id = QString::number(++FNextId);
    QJsonObject d { { QStringLiteral("requestType"), Type }, { QStringLiteral("requestId"), id } };
    if (!Data.isEmpty())
        d.insert(QStringLiteral("requestData"), Data);
    const QJsonObject message { { QStringLiteral("op"), opRequest }, { QStringLiteral("d"), d } };
    FSocket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    return id;
}

void TObsWebSocketClient::OnMessage(const QString& Text)
{
    const QJsonObject message = QJsonDocument::fromJson(Text.toUtf8()).object();
    const QJsonObject d = message.value(QStringLiteral("d")).toObject();
    switch (message.value(QStringLiteral("op")).toInt(-1)) {
    case opHello: {
        QJsonObject identify { { QStringLiteral("rpcVersion"), RpcVersion },
            { QStringLiteral("eventSubscriptions"), EventsAllLowVolume } };
        const QJsonObject auth = d.value(QStringLiteral("authentication")).toObject();
        if (!auth.isEmpty())
            identify.insert(QStringLiteral("authentication"),
                Authentication(FPassword, auth.value(QStringLiteral("salt")).toString(),
                    auth.value(QStringLiteral("challenge")).toString()));
        const QJsonObject reply { { QStringLiteral("op"), opIdentify }, { QStringLiteral("d"), identify } };
        FSocket.sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        break;
    }
    case opIdentified:
        FIdentified = true;
        emit Identified();
        break;
    case opEvent:
        emit Event(
            d.value(QStringLiteral("eventType")).toString(), d.value(QStringLiteral("eventData")).toObject());
        break;
    case opRequestResponse: {
        const QJsonObject status = d.value(QStringLiteral("requestStatus")).toObject();
        emit Answer(d.value(QStringLiteral("requestId")).toString(),
            status.value(QStringLiteral("result")).toBool(),
            status.value(QStringLiteral("comment")).toString(),
            d.value(QStringLiteral("responseData")).toObject());
        break;
    }
    default:
        qCInfo(lcObsSocket) << "obs-websocket message ignored, op" << message.value(QStringLiteral("op"));
        break;
    }
}
