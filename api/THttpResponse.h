#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One answer of the control server.
struct THttpResponse {
    int Status = 200;
    QByteArray ContentType;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;

    static THttpResponse Json(const QJsonObject& Object, int Status = 200);
    static THttpResponse Json(const QJsonArray& Array, int Status = 200);
    // An RFC 9457 problem document: Type is the last part of the problem's URN ("not-found"),
    // Title the problem in a few words, Detail what happened this time.
    static THttpResponse Problem(
        int Status, const QString& Type, const QString& Title, const QString& Detail);
    static THttpResponse NoContent() { return { 204, {}, {}, {} }; }

    // The whole answer, status line to body. KeepAlive: whether the connection stays open; ForHead:
    // the answer to a HEAD request, whose head tells the body's length but carries no body.
    QByteArray Serialize(bool KeepAlive, bool ForHead = false) const;
    static QByteArray ReasonPhrase(int Status);
};
