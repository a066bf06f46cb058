/*
 * Converts numbers and GUIDs to and from their text form. The parsers check the whole text before
 * they assign the result, so trailing characters make them fail and a failed call leaves the
 * caller's variable alone. Both integer readers share ParseInteger, which hands hexadecimal digits
 * to TryParseHex. The formatters build text that does not depend on the locale.
 */
#include "foundation/TXMLValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

int HexDigit(char16_t C)
{
    if (C >= u'0' && C <= u'9')
        return C - u'0';
    if (C >= u'A' && C <= u'F')
        return C - u'A' + 10;
    if (C >= u'a' && C <= u'f')
        return C - u'a' + 10;
    return -1;
}

// Val-style integer parsing: Bits is 32 or 64; hexadecimal may use the full unsigned range.
bool ParseInteger(QStringView S, int Bits, qint64& Value)
{
    qsizetype i = 0;
    const qsizetype n = S.size();
    // Only leading spaces are skipped; a tab or a trailing space makes the parse fail.
    while (i < n && S[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (S[i] == u'+' || S[i] == u'-')) {
        negative = S[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && S[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
        hex = true;
        i += 2;
    } else if (i < n && (S[i] == u'x' || S[i] == u'X')) {
        hex = true;
        ++i;
    }
    // A sign or prefix alone, such as "-" or "0x", is not a number.
    if (i == n)
        return false;
    if (hex) {
        quint64 v;
        if (!TXMLValue::TryParseHex(S.mid(i), v))
            return false;
        // Hexadecimal is read as a bit pattern: "$FFFFFFFF" fits in 32 bits and is sign-extended
        // to -1, while "$100000000" is refused.
        if (Bits == 32) {
            if (v > 0xFFFFFFFFull)
                return false;
            v = quint64(qint64(qint32(quint32(v))));
        }
        // The negation is done unsigned, where wrapping is defined; negating the smallest signed
        // value would overflow.
        Value = negative ? qint64(0 - v) : qint64(v);
        return true;
    }
    // Decimal: accumulate as a negative number so the minimum fits.
    const qint64 min = Bits == 32 ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint64>::min();
    const qint64 max = Bits == 32 ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint64>::max();
    qint64 acc = 0;
    for (; i < n; ++i) {
        const char16_t c = S[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        const int d = c - u'0';
        // Tests for overflow before it can happen. For 32 bits and acc = -214748364, the digit 8
        // gives the limit -214748364 and passes, reaching the minimum; the digit 9 gives
        // -214748363 and fails.
        if (acc < (min + d) / 10)
            return false;
        acc = acc * 10 - d;
    }
    if (!negative) {
        // The positive range is one shorter than the negative: "2147483648" fails here, but
        // "-2147483648" is accepted.
        if (acc < -max)
            return false;
        acc = -acc;
    }
    Value = acc;
    return true;
}

} // namespace

// The result is a view into S, so it must not outlive that text. It is empty when S holds only
// such characters.
QStringView TXMLValue::TrimControl(QStringView S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

bool TXMLValue::TryParseHex(QStringView S, quint64& Value)
{
    // Sixteen digits fill 64 bits exactly, so the shifts below lose nothing. Leading zeros count
    // towards the limit.
    if (S.isEmpty() || S.size() > 16)
        return false;
    quint64 v = 0;
    for (QChar c : S) {
        const int d = HexDigit(c.unicode());
        if (d < 0)
            return false;
        v = v << 4 | quint64(d);
    }
    Value = v;
    return true;
}

bool TXMLValue::TryParseInt32(QStringView S, qint32& Value)
{
    qint64 v;
    if (!ParseInteger(S, 32, v))
        return false;
    Value = qint32(v);
    return true;
}

bool TXMLValue::TryParseInt64(QStringView S, qint64& Value)
{
    return ParseInteger(S, 64, Value);
}

bool TXMLValue::TryParseFloat(QStringView S, double& Value)
{
    S = TrimControl(S);
    // Check the grammar here: from_chars would also take "inf", "nan" and hexadecimal forms.
    char buf[128];
    // At most one character goes into buf for each one in S, so this limit keeps the writes inside
    // it.
    if (S.isEmpty() || S.size() >= qsizetype(sizeof(buf)))
        return false;
    qsizetype I = 0, N = S.size(), Out = 0;
    bool negative = false;
    // The sign is kept apart because from_chars does not accept a leading "+"; it is applied to
    // the result at the end.
    if (S[I] == u'+' || S[I] == u'-')
        negative = S[I++] == u'-';
    int digits = 0;
    auto takeDigits = [&] {
        int count = 0;
        while (I < N && S[I] >= u'0' && S[I] <= u'9') {
            buf[Out++] = char(S[I++].unicode());
            ++count;
        }
        return count;
    };
    digits += takeDigits();
    if (I < N && S[I] == u'.') {
        buf[Out++] = '.';
        ++I;
        digits += takeDigits();
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "e5" do not.
    if (digits == 0)
        return false;
    if (I < N && (S[I] == u'e' || S[I] == u'E')) {
        buf[Out++] = 'e';
        ++I;
        if (I < N && (S[I] == u'+' || S[I] == u'-'))
            buf[Out++] = char(S[I++].unicode());
        if (takeDigits() == 0)
            return false;
    }
    if (I != N)
        return false;
    double v = 0;
    const auto r = std::from_chars(buf, buf + Out, v);
    // An out-of-range number still sets ptr to its end and so passes this test. Below, "1e400"
    // becomes infinity and "1e-400" becomes 0.
    if (r.ec == std::errc::invalid_argument || r.ptr != buf + Out)
        return false;
    // Out of range: from_chars leaves V alone; overflow reads as infinity like the platform's reader.
    if (r.ec == std::errc::result_out_of_range)
        v = std::strtod(std::string(buf, size_t(Out)).c_str(), nullptr);
    Value = negative ? -v : v;
    return true;
}

bool TXMLValue::TryParseGUID(QStringView S, QUuid& Value)
{
    // The form is checked by hand because fromString answers unreadable text with a null id, not
    // an error. The 38 characters are 32 digits, four dashes and two braces.
    if (S.size() != 38 || S[0] != u'{' || S[37] != u'}')
        return false;
    for (qsizetype i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? S[i] != u'-' : HexDigit(S[i].unicode()) < 0)
            return false;
    }
    Value = QUuid::fromString(S);
    return true;
}

QString TXMLValue::FormatInteger(qint64 Value)
{
    static const QString digits[] = { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
        QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
        QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9") };
    return Value >= 0 && Value <= 9 ? digits[Value] : QString::number(Value);
}

QString TXMLValue::FormatExtended(double Value)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also catches negative zero, which would otherwise come out as "-0".
    if (Value == 0)
        return QStringLiteral("0");
    // 15 significant digits, rounded once; then strip trailing zeros and place the point.
    char sci[40];
    // For 1234.5 this writes 1.23450000000000e+03, which leaves the digits "12345" and the
    // exponent 3.
    const auto r = std::to_chars(sci, sci + sizeof(sci), Value, std::chars_format::scientific, 14);
    const char* p = sci;
    const char* end = r.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[16];
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    const int exponent = std::atoi(p + 1);
    while (count > 1 && digits[count - 1] == '0')
        --count;

    QString out;
    if (negative)
        out += u'-';
    // The exponent is the one after rounding: 999999999999999.9 rounds up to "1E15", while 1E14 is
    // still written out in full.
    if (exponent >= 15 || exponent < -5) {
        out += QLatin1Char(digits[0]);
        if (count > 1) {
            out += u'.';
            out += QLatin1String(digits + 1, count - 1);
        }
        out += u'E';
        out += QString::number(exponent);
    } else if (exponent < 0) {
        out += u"0.";
        // 0.00015 has the exponent -4 and the digits "15", so three zeros follow the point.
        out += QString(-exponent - 1, u'0');
        out += QLatin1String(digits, count);
    } else {
        // The digits "12345" with exponent 3 split into "1234" and "5". For 1200 the digits are
        // just "12", and two zeros fill the integer part.
        const int intDigits = exponent + 1;
        for (int i = 0; i < intDigits; ++i)
            out += QLatin1Char(i < count ? digits[i] : '0');
        if (count > intDigits) {
            out += u'.';
            out += QLatin1String(digits + intDigits, count - intDigits);
        }
    }
    return out;
}

QString TXMLValue::FormatGUID(const QUuid& Value)
{
    return Value.toString(QUuid::WithBraces).toUpper();
}

// Digits is a minimum width: 255 with 4 gives "00FF", and a longer value keeps all its digits.
QString TXMLValue::FormatHex(quint64 Value, int Digits)
{
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}
