#include "api/RequestInput.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace RequestInput {

namespace {

THttpResponse Invalid(const QString& Detail)
{
    return THttpResponse::Problem(
        422, QStringLiteral("invalid-input"), QStringLiteral("Invalid input"), Detail);
}

std::optional<THttpResponse> Present(const QJsonObject& Body, const QString& Name, bool Required)
{
    if (!Body.contains(Name) && Required)
        return Invalid(QStringLiteral("\"%1\" is missing").arg(Name));
    return std::nullopt;
}

} // namespace

std::optional<THttpResponse> JsonBody(const THttpRequest& Request, QJsonObject& Body)
{
    Body = QJsonObject();
    if (Request.Body.trimmed().isEmpty())
        return std::nullopt;
    const QByteArray type = Request.Header("content-type").split(';').first().trimmed().toLower();
    if (type != "application/json")
        return THttpResponse::Problem(415, QStringLiteral("unsupported-media-type"),
            QStringLiteral("Unsupported media type"), QStringLiteral("The body must be application/json"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Request.Body, &error);
    if (error.error != QJsonParseError::NoError)
        return THttpResponse::Problem(400, QStringLiteral("malformed-json"), QStringLiteral("Malformed JSON"),
            QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return THttpResponse::Problem(400, QStringLiteral("malformed-json"), QStringLiteral("Malformed JSON"),
            QStringLiteral("The body must be one JSON object"));
    Body = document.object();
    return std::nullopt;
}

std::optional<THttpResponse> QueryNumber(
    const QUrlQuery& Query, const QString& Name, qint64 Min, qint64 Max, qint64& Value)
{
    if (!Query.hasQueryItem(Name))
        return std::nullopt;
    bool number = false;
    const qint64 read = Query.queryItemValue(Name).toLongLong(&number);
    if (!number || read < Min || read > Max)
        return THttpResponse::Problem(400, QStringLiteral("invalid-query"),
            QStringLiteral("Invalid query parameter"),
            QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(Name).arg(Min).arg(Max));
    Value = read;
    return std::nullopt;
}

std::optional<THttpResponse> Member(const QJsonObject& Body, const QString& Name, bool Required, bool& Value)
{
    if (!Body.contains(Name))
        return Present(Body, Name, Required);
    if (!Body.value(Name).isBool())
        return Invalid(QStringLiteral("\"%1\" must be true or false").arg(Name));
    Value = Body.value(Name).toBool();
    return std::nullopt;
}

std::optional<THttpResponse> Member(
    const QJsonObject& Body, const QString& Name, bool Required, qint64 Min, qint64 Max, qint64& Value)
{
    if (!Body.contains(Name))
        return Present(Body, Name, Required);
    const QJsonValue value = Body.value(Name);
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number) || number < double(Min) || number > double(Max))
        return Invalid(
            QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(Name).arg(Min).arg(Max));
    Value = qint64(number);
    return std::nullopt;
}

std::optional<THttpResponse> Member(
    const QJsonObject& Body, const QString& Name, bool Required, qsizetype MaxLength, QString& Value)
{
    if (!Body.contains(Name))
        return Present(Body, Name, Required);
    if (!Body.value(Name).isString())
        return Invalid(QStringLiteral("\"%1\" must be a string").arg(Name));
    const QString text = Body.value(Name).toString();
    if (text.size() > MaxLength)
        return Invalid(QStringLiteral("\"%1\" is longer than %2 characters").arg(Name).arg(MaxLength));
    Value = text;
    return std::nullopt;
}

} // namespace RequestInput
