#include "foundation/TXMLText.h"

#include "foundation/TXMLValue.h"

const QString& TXMLText::Trimmed()
{
    const QStringView t = TXMLValue::TrimControl(FValue);
    if (t.size() != FValue.size())
        FValue = t.toString();
    return FValue;
}

QString TXMLText::AsString(const QString& Default) const
{
    return TXMLValue::TrimControl(FValue).isEmpty() ? Default : FValue;
}

QString TXMLText::AsWideString(const QString& Default) const
{
    return FValue.isEmpty() ? Default : FValue;
}

qint32 TXMLText::AsInteger(qint32 Default)
{
    const QString& s = Trimmed();
    qint32 v;
    if (TXMLValue::TryParseInt32(s, v))
        return v;
    quint64 h;
    if (TXMLValue::TryParseHex(s, h) && h <= 0xFFFFFFFFull)
        return qint32(quint32(h));
    return Default;
}

quint32 TXMLText::AsDWORD(quint32 Default)
{
    qint64 v;
    return TXMLValue::TryParseInt64(Trimmed(), v) ? quint32(quint64(v)) : Default;
}

quint32 TXMLText::AsDWORDHex(quint32 Default)
{
    quint64 h;
    return TXMLValue::TryParseHex(Trimmed(), h) && h <= 0xFFFFFFFFull ? quint32(h) : Default;
}

qint64 TXMLText::AsInt64(qint64 Default)
{
    const QString& s = Trimmed();
    qint64 v;
    if (TXMLValue::TryParseInt64(s, v))
        return v;
    quint64 h;
    return TXMLValue::TryParseHex(s, h) ? qint64(h) : Default;
}

bool TXMLText::AsBool(bool Default) const
{
    return FValue.isEmpty() ? Default : FValue == u"1";
}

double TXMLText::AsFloat(double Default) const
{
    double v;
    return TXMLValue::TryParseFloat(FValue, v) ? v : Default;
}

bool TXMLText::AsGUID(QUuid& GUID) const
{
    return TXMLValue::TryParseGUID(FValue, GUID);
}

QUuid TXMLText::AsGUID(const QUuid& Default) const
{
    QUuid v;
    return TXMLValue::TryParseGUID(FValue, v) ? v : Default;
}

void TXMLText::Update(qint32 Value)
{
    FValue = TXMLValue::FormatInteger(Value);
}

void TXMLText::Update(double Value)
{
    FValue = TXMLValue::FormatExtended(Value);
}

void TXMLText::Update(bool Value)
{
    FValue = TXMLValue::FormatBool(Value);
}
