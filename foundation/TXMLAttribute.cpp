/*
 * The typed readers hand the stored string to the TXMLValue parsers, the integer ones trying
 * decimal before plain hexadecimal, and fall back to the caller's Default.
 */
#include "foundation/TXMLAttribute.h"

#include "foundation/TXMLValue.h"

QString TXMLAttribute::AsString(const QString& Default) const
{
    return FValue.isEmpty() ? Default : FValue;
}

qint32 TXMLAttribute::AsInteger(qint32 Default) const
{
    qint32 v;
    if (TXMLValue::TryParseInt32(FValue, v))
        return v;
    quint64 h;
    // Eight hexadecimal digits fill the sign bit too: "FFFFFFFF" gives -1, while "100000000"
    // exceeds 32 bits and gives Default.
    if (TXMLValue::TryParseHex(FValue, h) && h <= 0xFFFFFFFFull)
        return qint32(quint32(h));
    return Default;
}

quint32 TXMLAttribute::AsDWORD(quint32 Default) const
{
    const QStringView s = TXMLValue::TrimControl(FValue);
    qint64 v;
    if (TXMLValue::TryParseInt64(s, v))
        return quint32(quint64(v));
    quint64 h;
    return TXMLValue::TryParseHex(s, h) && h <= 0xFFFFFFFFull ? quint32(h) : Default;
}

quint32 TXMLAttribute::AsDWORDHex(quint32 Default) const
{
    quint64 h;
    // Decimal is not tried here, so "10" reads as 16, where AsDWORD reads 10.
    return TXMLValue::TryParseHex(TXMLValue::TrimControl(FValue), h) && h <= 0xFFFFFFFFull ? quint32(h)
                                                                                           : Default;
}

qint64 TXMLAttribute::AsInt64(qint64 Default) const
{
    const QStringView s = TXMLValue::TrimControl(FValue);
    qint64 v;
    if (TXMLValue::TryParseInt64(s, v))
        return v;
    quint64 h;
    return TXMLValue::TryParseHex(s, h) ? qint64(h) : Default;
}

bool TXMLAttribute::AsBool(bool Default) const
{
    // Any other text, even "true", gives false and not Default.
    return FValue.isEmpty() ? Default : FValue == u"1";
}

double TXMLAttribute::AsFloat(double Default) const
{
    double v;
    return TXMLValue::TryParseFloat(FValue, v) ? v : Default;
}

QUuid TXMLAttribute::AsGUID(const QUuid& Default) const
{
    QUuid v;
    return TXMLValue::TryParseGUID(FValue, v) ? v : Default;
}
