#pragma once
#include "api/THttpRequest.h"
#include "api/THttpResponse.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Reading what a request brings: its JSON body, query parameters and body members. Each reader
// gives the problem document to answer with, or nothing when the input was good. Pure, so it is
// fuzzed with the request parser.
namespace RequestInput {

// The body as a JSON object: an empty body gives an empty object; a body must be
// "application/json" (415) and one object (400).
std::optional<THttpResponse> JsonBody(const THttpRequest& Request, QJsonObject& Body);
// A whole number Min .. Max from the query; an absent parameter leaves Value as it is.
std::optional<THttpResponse> QueryNumber(
    const QUrlQuery& Query, const QString& Name, qint64 Min, qint64 Max, qint64& Value);
// A member of Body of the type of Value (422 when it is another); Required: absent is a problem
// too, otherwise it leaves Value as it is.
std::optional<THttpResponse> Member(const QJsonObject& Body, const QString& Name, bool Required, bool& Value);
std::optional<THttpResponse> Member(
    const QJsonObject& Body, const QString& Name, bool Required, qint64 Min, qint64 Max, qint64& Value);
std::optional<THttpResponse> Member(
    const QJsonObject& Body, const QString& Name, bool Required, qsizetype MaxLength, QString& Value);

} // namespace RequestInput
