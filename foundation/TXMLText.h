#pragma once
#include <QString>
#include <QUuid>

// The text of one element with its typed readers. "Trimmed" readers remove characters with codes up
// to 32 at both ends and store the trimmed form back. Every reader returns its Default when the value
// is empty or does not parse.
class TXMLText {
public:
    TXMLText() = default;
    explicit TXMLText(QString Value)
        : FValue(std::move(Value))
    {
    }

    const QString& Value() const { return FValue; }
    void SetValue(const QString& Value) { FValue = Value; }
    // Appends S to the stored value.
    void Add(const QString& S) { FValue += S; }
    bool IsEmpty() const { return FValue.isEmpty(); }

    // The stored value unchanged when its trimmed form is not empty, else Default.
    QString AsString(const QString& Default = QString()) const;
    // The stored value when not empty, else Default.
    QString AsWideString(const QString& Default = QString()) const;
    // Trimmed; decimal, or hexadecimal after "$", "0x" or "x", else prefix-less hexadecimal.
    qint32 AsInteger(qint32 Default = 0);
    // Trimmed; a 64-bit integer cut to 32 bits.
    quint32 AsDWORD(quint32 Default = 0);
    // Trimmed; prefix-less hexadecimal.
    quint32 AsDWORDHex(quint32 Default = 0);
    // Trimmed; as AsInteger with 64 bits.
    qint64 AsInt64(qint64 Default = 0);
    // Default when empty; otherwise true exactly for "1".
    bool AsBool(bool Default = false) const;
    // A decimal number with "." as separator.
    double AsFloat(double Default = 0) const;
    // True when the value is a braced GUID, which goes to GUID; GUID is unchanged otherwise.
    bool AsGUID(QUuid& GUID) const;
    // The parsed GUID, else Default.
    QUuid AsGUID(const QUuid& Default = QUuid()) const;

    // Sets the value with the writers' formats.
    void Update(const QString& Value) { FValue = Value; }
    void Update(qint32 Value);
    void Update(double Value);
    void Update(bool Value);
    // A literal is text, not a Boolean.
    void Update(const char* Value) { FValue = QString::fromUtf8(Value); }

private:
    // Trims the stored value in place and returns it.
    const QString& Trimmed();

    QString FValue;
};
