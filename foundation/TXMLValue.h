#pragma once
#include <QString>
#include <QStringView>
#include <QUuid>

// The value formats shared by the XML documents: how writers turn numbers into text and how the
// typed readers parse it back, the same whatever the locale.
class TXMLValue {
public:
    // Removes leading and trailing characters with codes up to 32.
    static QStringView TrimControl(QStringView S);

    // A 32-bit integer: optional leading spaces and sign, then decimal digits, or hexadecimal digits
    // after "$", "0x" or "x" (hexadecimal may use all 32 bits). False on anything else, on an
    // empty text and on overflow; Value is then unchanged.
    static bool TryParseInt32(QStringView S, qint32& Value);
    // The same with 64 bits.
    static bool TryParseInt64(QStringView S, qint64& Value);
    // Hexadecimal digits only (no prefix, no sign, no blanks), at most 64 bits; false otherwise.
    static bool TryParseHex(QStringView S, quint64& Value);
    // A decimal number with "." as separator, optional sign and exponent, blanks around allowed;
    // false for anything else (no "," separator, no "inf" or "nan").
    static bool TryParseFloat(QStringView S, double& Value);
    // A GUID in braced registry form with hexadecimal digits of either case; false otherwise.
    static bool TryParseGUID(QStringView S, QUuid& Value);

    // Decimal; the small values writers use most (types, counts, flags) share one string each.
    static QString FormatInteger(qint64 Value);
    // The shortest decimal form with at most 15 significant digits; "E" form below 0.00001 in
    // magnitude and from 15 integer digits on ("1E20", "1.5E-7"); "NAN", "INF", "-INF".
    static QString FormatExtended(double Value);
    // "{" 8-4-4-4-12 upper-case hexadecimal digits "}".
    static QString FormatGUID(const QUuid& Value);
    // Upper-case hexadecimal without prefix, zero-padded to Digits.
    static QString FormatHex(quint64 Value, int Digits);
    static QString FormatBool(bool Value) { return Value ? QStringLiteral("1") : QStringLiteral("0"); }
};
