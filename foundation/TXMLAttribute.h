#pragma once
#include "foundation/TXMLNamedObject.h"

#include <QUuid>

// One attribute: a name and a string value, with typed readers that never change the value. Every
// reader returns its Default when the value is empty or does not parse.
class TXMLAttribute : public TXMLNamedObject {
public:
    TXMLAttribute() = default;
    TXMLAttribute(QString Name, QString Value)
        : TXMLNamedObject(std::move(Name))
        , FValue(std::move(Value))
    {
    }

    const QString& Value() const { return FValue; }
    void SetValue(const QString& Value) { FValue = Value; }

    // The stored value when not empty, else Default.
    QString AsString(const QString& Default = QString()) const;
    QString AsWideString(const QString& Default = QString()) const { return AsString(Default); }
    // The value as stored (leading spaces allowed, trailing ones not): decimal, or hexadecimal after
    // "$", "0x" or "x", else prefix-less hexadecimal.
    qint32 AsInteger(qint32 Default = 0) const;
    // Trimmed; a 64-bit integer cut to 32 bits, else prefix-less hexadecimal.
    quint32 AsDWORD(quint32 Default = 0) const;
    // Trimmed; prefix-less hexadecimal.
    quint32 AsDWORDHex(quint32 Default = 0) const;
    // Trimmed; as AsInteger with 64 bits.
    qint64 AsInt64(qint64 Default = 0) const;
    // Default when empty; otherwise true exactly for "1".
    bool AsBool(bool Default = false) const;
    // A decimal number with "." as separator.
    double AsFloat(double Default = 0) const;
    // The parsed braced GUID, else Default.
    QUuid AsGUID(const QUuid& Default = QUuid()) const;

private:
    QString FValue;
};
