#pragma once
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

struct TNetworkFindings;

// The JSON document of an answer; an empty one, with Findings.Problem saying why, when the body is
// no JSON.
QJsonDocument ReadJsonAnswer(const QByteArray& Body, TNetworkFindings& Findings);
// The text member Key of Object; empty when it is missing or no text.
QString JsonText(const QJsonObject& Object, const char* Key);
