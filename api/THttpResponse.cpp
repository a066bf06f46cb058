#include "api/THttpResponse.h"

#include <QJsonDocument>

THttpResponse THttpResponse::Json(const QJsonObject& Object, int Status)
{
    return { Status, "application/json", QJsonDocument(Object).toJson(QJsonDocument::Compact), {} };
}

THttpResponse THttpResponse::Json(const QJsonArray& Array, int Status)
{
    return { Status, "application/json", QJsonDocument(Array).toJson(QJsonDocument::Compact), {} };
}

THttpResponse THttpResponse::Problem(
    int Status, const QString& Type, const QString& Title, const QString& Detail)
{
    const QJsonObject problem { { "type", QStringLiteral("urn:gvtallis:problem:") + Type },
        { "title", Title }, { "status", Status }, { "detail", Detail } };
    return { Status, "application/problem+json", QJsonDocument(problem).toJson(QJsonDocument::Compact), {} };
}

QByteArray THttpResponse::ReasonPhrase(int Status)
{
    switch (Status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 417:
        return "Expectation Failed";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

QByteArray THttpResponse::Serialize(bool KeepAlive, bool ForHead) const
{
    QByteArray out;
    out.reserve(Body.size() + 256);
    out += "HTTP/1.1 " + QByteArray::number(Status) + ' ' + ReasonPhrase(Status) + "\r\n";
    if (!ContentType.isEmpty())
        out += "Content-Type: " + ContentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(Body.size()) + "\r\n";
    // The page and the answers are the program's own: nothing is cached or framed elsewhere.
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    for (const auto& header : Headers)
        out += header.first + ": " + header.second + "\r\n";
    out += KeepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!ForHead)
        out += Body;
    return out;
}
