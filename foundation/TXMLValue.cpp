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
    qsizetype I = 0;
    const qsizetype N = S.size();
    while (I < N && S[I] == u' ')
        ++I;
    bool Negative = false;
    if (I < N && (S[I] == u'+' || S[I] == u'-')) {
        Negative = S[I] == u'-';
        ++I;
    }
    bool Hex = false;
    if (I < N && S[I] == u'$') {
        Hex = true;
        ++I;
    } else if (I + 1 < N && S[I] == u'0' && (S[I + 1] == u'x' || S[I + 1] == u'X')) {
        Hex = true;
        I += 2;
    } else if (I < N && (S[I] == u'x' || S[I] == u'X')) {
        Hex = true;
        ++I;
    }
    if (I == N)
        return false;
    if (Hex) {
        quint64 V;
        if (!TXMLValue::TryParseHex(S.mid(I), V))
            return false;
        if (Bits == 32) {
            if (V > 0xFFFFFFFFull)
                return false;
            V = quint64(qint64(qint32(quint32(V))));
        }
        Value = Negative ? qint64(0 - V) : qint64(V);
        return true;
    }
    // Decimal: accumulate as a negative number so the minimum fits.
    const qint64 Min = Bits == 32 ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint64>::min();
    const qint64 Max = Bits == 32 ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint64>::max();
    qint64 Acc = 0;
    for (; I < N; ++I) {
        const char16_t C = S[I].unicode();
        if (C < u'0' || C > u'9')
            return false;
        const int D = C - u'0';
        if (Acc < (Min + D) / 10)
            return false;
        Acc = Acc * 10 - D;
    }
    if (!Negative) {
        if (Acc < -Max)
            return false;
        Acc = -Acc;
    }
    Value = Acc;
    return true;
}

} // namespace

QStringView TXMLValue::TrimControl(QStringView S)
{
    qsizetype B = 0, E = S.size();
    while (B < E && S[B].unicode() <= 32)
        ++B;
    while (E > B && S[E - 1].unicode() <= 32)
        --E;
    return S.mid(B, E - B);
}

bool TXMLValue::TryParseHex(QStringView S, quint64& Value)
{
    if (S.isEmpty() || S.size() > 16)
        return false;
    quint64 V = 0;
    for (QChar C : S) {
        const int D = HexDigit(C.unicode());
        if (D < 0)
            return false;
        V = V << 4 | quint64(D);
    }
    Value = V;
    return true;
}

bool TXMLValue::TryParseInt32(QStringView S, qint32& Value)
{
    qint64 V;
    if (!ParseInteger(S, 32, V))
        return false;
    Value = qint32(V);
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
    char Buf[128];
    if (S.isEmpty() || S.size() >= qsizetype(sizeof(Buf)))
        return false;
    qsizetype I = 0, N = S.size(), Out = 0;
    bool Negative = false;
    if (S[I] == u'+' || S[I] == u'-')
        Negative = S[I++] == u'-';
    int Digits = 0;
    auto TakeDigits = [&] {
        int Count = 0;
        while (I < N && S[I] >= u'0' && S[I] <= u'9') {
            Buf[Out++] = char(S[I++].unicode());
            ++Count;
        }
        return Count;
    };
    Digits += TakeDigits();
    if (I < N && S[I] == u'.') {
        Buf[Out++] = '.';
        ++I;
        Digits += TakeDigits();
    }
    if (Digits == 0)
        return false;
    if (I < N && (S[I] == u'e' || S[I] == u'E')) {
        Buf[Out++] = 'e';
        ++I;
        if (I < N && (S[I] == u'+' || S[I] == u'-'))
            Buf[Out++] = char(S[I++].unicode());
        if (TakeDigits() == 0)
            return false;
    }
    if (I != N)
        return false;
    double V = 0;
    const auto R = std::from_chars(Buf, Buf + Out, V);
    if (R.ec == std::errc::invalid_argument || R.ptr != Buf + Out)
        return false;
    // Out of range: from_chars leaves V alone; overflow reads as infinity like the platform's reader.
    if (R.ec == std::errc::result_out_of_range)
        V = std::strtod(std::string(Buf, size_t(Out)).c_str(), nullptr);
    Value = Negative ? -V : V;
    return true;
}

bool TXMLValue::TryParseGUID(QStringView S, QUuid& Value)
{
    if (S.size() != 38 || S[0] != u'{' || S[37] != u'}')
        return false;
    for (qsizetype I = 1; I < 37; ++I) {
        const bool Dash = I == 9 || I == 14 || I == 19 || I == 24;
        if (Dash ? S[I] != u'-' : HexDigit(S[I].unicode()) < 0)
            return false;
    }
    Value = QUuid::fromString(S);
    return true;
}

QString TXMLValue::FormatInteger(qint64 Value)
{
    static const QString Digits[] = { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
        QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
        QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9") };
    return Value >= 0 && Value <= 9 ? Digits[Value] : QString::number(Value);
}

QString TXMLValue::FormatExtended(double Value)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (Value == 0)
        return QStringLiteral("0");
    // 15 significant digits, rounded once; then strip trailing zeros and place the point.
    char Sci[40];
    const auto R = std::to_chars(Sci, Sci + sizeof(Sci), Value, std::chars_format::scientific, 14);
    const char* P = Sci;
    const char* End = R.ptr;
    const bool Negative = *P == '-';
    if (Negative)
        ++P;
    char Digits[16];
    int Count = 0;
    for (; P < End && *P != 'e'; ++P)
        if (*P != '.')
            Digits[Count++] = *P;
    const int Exponent = std::atoi(P + 1);
    while (Count > 1 && Digits[Count - 1] == '0')
        --Count;

    QString Out;
    if (Negative)
        Out += u'-';
    if (Exponent >= 15 || Exponent < -5) {
        Out += QLatin1Char(Digits[0]);
        if (Count > 1) {
            Out += u'.';
            Out += QLatin1String(Digits + 1, Count - 1);
        }
        Out += u'E';
        Out += QString::number(Exponent);
    } else if (Exponent < 0) {
        Out += u"0.";
        Out += QString(-Exponent - 1, u'0');
        Out += QLatin1String(Digits, Count);
    } else {
        const int IntDigits = Exponent + 1;
        for (int I = 0; I < IntDigits; ++I)
            Out += QLatin1Char(I < Count ? Digits[I] : '0');
        if (Count > IntDigits) {
            Out += u'.';
            Out += QLatin1String(Digits + IntDigits, Count - IntDigits);
        }
    }
    return Out;
}

QString TXMLValue::FormatGUID(const QUuid& Value)
{
    return Value.toString(QUuid::WithBraces).toUpper();
}

QString TXMLValue::FormatHex(quint64 Value, int Digits)
{
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}
