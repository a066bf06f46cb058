#include "foundation/TXMLAttribute.h"

#include "foundation/TXMLValue.h"

QString TXMLAttribute::AsString(const QString& Default) const
{
    return FValue.isEmpty() ? Default : FValue;
}

qint32 TXMLAttribute::AsInteger(qint32 Default) const
{
    qint32 V;
    if (TXMLValue::TryParseInt32(FValue, V))
        return V;
    quint64 H;
    if (TXMLValue::TryParseHex(FValue, H) && H <= 0xFFFFFFFFull)
        return qint32(quint32(H));
    return Default;
}

quint32 TXMLAttribute::AsDWORD(quint32 Default) const
{
    const QStringView S = TXMLValue::TrimControl(FValue);
    qint64 V;
    if (TXMLValue::TryParseInt64(S, V))
        return quint32(quint64(V));
    quint64 H;
    return TXMLValue::TryParseHex(S, H) && H <= 0xFFFFFFFFull ? quint32(H) : Default;
}

quint32 TXMLAttribute::AsDWORDHex(quint32 Default) const
{
    quint64 H;
    return TXMLValue::TryParseHex(TXMLValue::TrimControl(FValue), H) && H <= 0xFFFFFFFFull ? quint32(H)
                                                                                           : Default;
}

qint64 TXMLAttribute::AsInt64(qint64 Default) const
{
    const QStringView S = TXMLValue::TrimControl(FValue);
    qint64 V;
    if (TXMLValue::TryParseInt64(S, V))
        return V;
    quint64 H;
    return TXMLValue::TryParseHex(S, H) ? qint64(H) : Default;
}

bool TXMLAttribute::AsBool(bool Default) const
{
    return FValue.isEmpty() ? Default : FValue == u"1";
}

double TXMLAttribute::AsFloat(double Default) const
{
    double V;
    return TXMLValue::TryParseFloat(FValue, V) ? V : Default;
}

QUuid TXMLAttribute::AsGUID(const QUuid& Default) const
{
    QUuid V;
    return TXMLValue::TryParseGUID(FValue, V) ? V : Default;
}
