/*
 * Parses network answers and reads text members, reporting malformed JSON through
 * Findings.Problem.
 */
#include "networks/NetworkJson.h"

#include "networks/TNetworkSource.h"

QJsonDocument ReadJsonAnswer(const QByteArray& Body, TNetworkFindings& Findings)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(Body, &error);
    if (error.error != QJsonParseError::NoError)
        Findings.Problem = QStringLiteral("the answer is not JSON: %1 at byte %2")
                               .arg(error.errorString())
                               .arg(error.offset);
    // After a parse error this is a null document, so a caller's isArray or isObject test fails.
    return document;
}

QString JsonText(const QJsonObject& Object, const char* Key)
{
    return Object.value(QLatin1String(Key)).toString();
}
