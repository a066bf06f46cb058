#pragma once
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocket>

// A client of obs-websocket 5: Hello, Identify (answering the password's challenge), requests and
// events. Lives on one thread, the one its owner runs it on. Not thread-safe.
class TObsWebSocketClient : public QObject {
    Q_OBJECT
public:
    explicit TObsWebSocketClient(QObject* Parent = nullptr);
    // Ends the connection without a word: nobody listens any more.
    ~TObsWebSocketClient() override;

    // Connects to Url and identifies with Password (unused when OBS asks for none). Identified or
    // Closed follows.
    void Open(const QUrl& Url, const QString& Password);
    void Close();
    bool IsIdentified() const { return FIdentified; }
    // Sends a request; its id, which Answer carries back. Empty when not identified.
    QString Request(const QString& Type, const QJsonObject& Data = QJsonObject());

    // The answer to the password challenge: base64(sha256(base64(sha256(password + salt)) + challenge)).
    static QString Authentication(const QString& Password, const QString& Salt, const QString& Challenge);
    // The reason of a close in words, from obs-websocket's close code.
    static QString CloseReasonText(int Code, const QString& Reason);

signals:
    void Identified();
    // The connection ended or never came up; Reason in words.
    void Closed(const QString& Reason);
    void Answer(const QString& Id, bool Ok, const QString& Comment, const QJsonObject& Data);
    void Event(const QString& Type, const QJsonObject& Data);

private:
    void OnMessage(const QString& Text);
    void Finish(const QString& Reason);

    QWebSocket FSocket;
    QString FPassword;
    bool FIdentified = false;
    bool FOpen = false;
    // Whether the socket connected since the last Open.
    bool FReached = false;
    quint64 FNextId = 0;
};
