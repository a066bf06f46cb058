#include "foundation/TXMLOutput.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype BlockBytes = 64 * 1024;
// Characters encoded between two checks of the room left.
constexpr qsizetype StepChars = 4 * 1024;

// The reference that replaces a special character, padded with zeros to six bytes.
using TReference = char[7];
const TReference& Reference(char16_t C)
{
    static constexpr TReference amp = "&amp;", gt = "&gt;", lt = "&lt;", quot = "&quot;", apos = "&apos;";
    switch (C) {
    case u'&':
        return amp;
    case u'>':
        return gt;
    case u'<':
        return lt;
    case u'"':
        return quot;
    default:
        return apos;
    }
}

// The reference at O, which has room for six bytes: they go at once.
char* PutReference(char* O, char16_t C)
{
    const TReference& reference = Reference(C);
    std::memcpy(O, reference, 6);
    return O + std::strlen(reference);
}

bool IsLowSurrogate(char16_t C)
{
    return (C & 0xFC00) == 0xDC00;
}

char* PutThreeBytes(char* O, char32_t C)
{
    O[0] = char(0xE0 | (C >> 12));
    O[1] = char(0x80 | ((C >> 6) & 0x3F));
    O[2] = char(0x80 | (C & 0x3F));
    return O + 3;
}

// What QStringEncoder writes for a lone surrogate.
char* PutReplacement(char* O)
{
    return PutThreeBytes(O, 0xFFFD);
}

char* PutPair(char* O, char16_t High, char16_t Low)
{
    const char32_t c = 0x10000 + ((char32_t(High) - 0xD800) << 10) + (char32_t(Low) - 0xDC00);
    O[0] = char(0xF0 | (c >> 18));
    O[1] = char(0x80 | ((c >> 12) & 0x3F));
    O[2] = char(0x80 | ((c >> 6) & 0x3F));
    O[3] = char(0x80 | (c & 0x3F));
    return O + 4;
}

} // namespace

TXMLOutput::TXMLOutput(QIODevice& Device, QStringConverter::Encoding Encoding, bool ByteOrderMark)
    : FDevice(Device)
    , FUtf8(Encoding == QStringConverter::Utf8)
    , FByteOrderMark(ByteOrderMark)
    , FEncoder(Encoding, ByteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default)
{
    if (FUtf8)
        Reserve(BlockBytes);
}

TXMLOutput::~TXMLOutput() = default;

template <bool Escape> char* TXMLOutput::EncodeOther(const char16_t*& P, const char16_t* E, char* O)
{
    // Up to the next plain ASCII character.
    while (P < E) {
        const char16_t c = *P;
        if (c < 0x80) {
            if (!(Escape && IsSpecial(c)))
                return O;
            O = PutReference(O, c);
        } else if (c < 0x800) {
            O[0] = char(0xC0 | (c >> 6));
            O[1] = char(0x80 | (c & 0x3F));
            O += 2;
        } else if (!IsHighSurrogate(c) && !IsLowSurrogate(c)) {
            O = PutThreeBytes(O, c);
        } else if (IsHighSurrogate(c) && E - P > 1 && IsLowSurrogate(P[1])) {
            O = PutPair(O, c, P[1]);
            ++P;
        } else {
            O = PutReplacement(O);
        }
        ++P;
    }
    return O;
}

void TXMLOutput::WritePiecesSlowly(
    QStringView Lead, QStringView Name, QStringView Middle, QStringView Value, QStringView Tail)
{
    const qsizetype most
        = (Lead.size() + Name.size() + Middle.size() + Value.size() + Tail.size()) * MaxBytesPerChar;
    if (FUtf8 && !FPendingHigh && most <= BlockBytes) {
        Reserve(most);
        WritePieces(Lead, Name, Middle, Value, Tail);
        return;
    }
    Write(Lead);
    Write(Name);
    Write(Middle);
    WriteEscaped(Value);
    Write(Tail);
}

char* TXMLOutput::RoomAfterFlush(qsizetype Chars)
{
    if (!FUtf8 || FPendingHigh || Chars * MaxBytesPerChar > BlockBytes)
        return nullptr;
    Reserve(Chars * MaxBytesPerChar);
    return FPos;
}

template <bool Escape> void TXMLOutput::PutSlowly(QStringView S)
{
    if (FUtf8)
        WriteUtf8<Escape>(S);
    else
        WriteUtf16<Escape>(S);
}

void TXMLOutput::Reserve(qsizetype Bytes)
{
    if (FEnd - FPos >= Bytes)
        return;
    Flush();
    if (FBlockSize < Bytes) {
        FBlockSize = std::max(Bytes, BlockBytes);
        FBlock = std::make_unique_for_overwrite<char[]>(size_t(FBlockSize));
    }
    FPos = FBlock.get();
    FEnd = FPos + FBlockSize;
}

template <bool Escape> void TXMLOutput::WriteUtf8(QStringView S)
{
    if (S.isEmpty())
        return;
    if (FPendingHigh) {
        Reserve(4);
        if (IsLowSurrogate(S.front().unicode())) {
            FPos = PutPair(FPos, FPendingHigh, S.front().unicode());
            S = S.mid(1);
        } else {
            FPos = PutReplacement(FPos);
        }
        FPendingHigh = 0;
    }
    // A high surrogate at the end waits for the next piece.
    if (!S.isEmpty() && IsHighSurrogate(S.back().unicode())) {
        FPendingHigh = S.back().unicode();
        S.chop(1);
    }
    while (!S.isEmpty()) {
        qsizetype step = std::min(S.size(), StepChars);
        // A pair stays in one step.
        if (step < S.size() && IsHighSurrogate(S[step - 1].unicode()))
            ++step;
        Reserve(step * MaxBytesPerChar);
        FPos = Encode<Escape>(S.first(step), FPos);
        S = S.sliced(step);
    }
}

template <bool Escape> void TXMLOutput::WriteUtf16(QStringView S)
{
    if (FChars.size() + S.size() * MaxBytesPerChar > BlockBytes)
        Flush();
    if (!Escape) {
        FChars += S;
        return;
    }
    for (const QChar c : S) {
        if (IsSpecial(c.unicode()))
            FChars += QLatin1StringView(Reference(c.unicode()));
        else
            FChars += c;
    }
}

void TXMLOutput::Flush()
{
    if (!FUtf8) {
        if (FChars.isEmpty())
            return;
        QByteArray bytes(FEncoder.requiredSpace(FChars.size()), Qt::Uninitialized);
        const char* end = FEncoder.appendToBuffer(bytes.data(), FChars);
        FChars.resize(0);
        WriteBytes(bytes.constData(), end - bytes.constData());
        return;
    }
    char* const start = FBlock.get();
    if (FPos > start && FByteOrderMark) {
        FByteOrderMark = false;
        WriteBytes("\xEF\xBB\xBF", 3);
    }
    WriteBytes(start, FPos - start);
    FPos = start;
}

void TXMLOutput::WriteBytes(const char* Data, qint64 Size)
{
    if (Size == 0 || !FError.isEmpty())
        return;
    if (FDevice.write(Data, Size) != Size)
        SetError(FDevice.errorString().isEmpty() ? QStringLiteral("Write error") : FDevice.errorString());
}

void TXMLOutput::SetError(const QString& Error)
{
    if (FError.isEmpty())
        FError = Error;
}

template char* TXMLOutput::EncodeOther<false>(const char16_t*& P, const char16_t* E, char* O);
template char* TXMLOutput::EncodeOther<true>(const char16_t*& P, const char16_t* E, char* O);
template void TXMLOutput::PutSlowly<false>(QStringView S);
template void TXMLOutput::PutSlowly<true>(QStringView S);
