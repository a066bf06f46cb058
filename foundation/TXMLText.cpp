#include "foundation/TXMLText.h"

#include "foundation/TXMLValue.h"

const QString& TXMLText::Trimmed()
{
    const QStringView T = TXMLValue::TrimControl(FValue);
    if (T.size() != FValue.size())
        FValue = T.toString();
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
    const QString& S = Trimmed();
    qint32 V;
    if (TXMLValue::TryParseInt32(S, V))
        return V;
    quint64 H;
    if (TXMLValue::TryParseHex(S, H) && H <= 0xFFFFFFFFull)
        return qint32(quint32(H));
    return Default;
}

quint32 TXMLText::AsDWORD(quint32 Default)
{
    qint64 V;
    return TXMLValue::TryParseInt64(Trimmed(), V) ? quint32(quint64(V)) : Default;
}

quint32 TXMLText::AsDWORDHex(quint32 Default)
{
    quint64 H;
    return TXMLValue::TryParseHex(Trimmed(), H) && H <= 0xFFFFFFFFull ? quint32(H) : Default;
}

qint64 TXMLText::AsInt64(qint64 Default)
{
    const QString& S = Trimmed();
    qint64 V;
    if (TXMLValue::TryParseInt64(S, V))
        return V;
    quint64 H;
    return TXMLValue::TryParseHex(S, H) ? qint64(H) : Default;
}

bool TXMLText::AsBool(bool Default) const
{
    return FValue.isEmpty() ? Default : FValue == u"1";
}

double TXMLText::AsFloat(double Default) const
{
    double V;
    return TXMLValue::TryParseFloat(FValue, V) ? V : Default;
}

bool TXMLText::AsGUID(QUuid& GUID) const
{
    return TXMLValue::TryParseGUID(FValue, GUID);
}

QUuid TXMLText::AsGUID(const QUuid& Default) const
{
    QUuid V;
    return TXMLValue::TryParseGUID(FValue, V) ? V : Default;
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
