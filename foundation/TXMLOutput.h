#pragma once
#include <QIODevice>
#include <QString>
#include <QStringEncoder>

#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The output of one save of an XML document: text goes in, the encoded bytes go to the device in
// large blocks. UTF-8, the encoding of every file the program writes, is encoded in the same pass
// as the escaping, plain ASCII eight characters a step, inline and a tag or attribute in one step;
// other encodings go through QStringEncoder. The bytes are those QStringEncoder writes for the
// whole text in one piece: a lone surrogate becomes U+FFFD, a high surrogate at the very end is
// dropped, and the byte-order mark (when asked for) comes before the first byte, so an empty
// output stays empty. Not thread-safe.
class TXMLOutput {
public:
    TXMLOutput(QIODevice& Device, QStringConverter::Encoding Encoding, bool ByteOrderMark);
    ~TXMLOutput();
    TXMLOutput(const TXMLOutput&) = delete;
    TXMLOutput& operator=(const TXMLOutput&) = delete;

    // S as it is.
    void Write(QStringView S) { Put<false>(S); }
    // S with & > < " ' replaced by their references.
    void WriteEscaped(QStringView S) { Put<true>(S); }
    // The names and values below end before ASCII: a high surrogate at their end is a lone one.
    // "<" Name.
    void WriteStartTag(QStringView Name) { WritePieces(u"<", Name, {}, {}, {}); }
    // " " Name "=\"" escaped Value "\"".
    void WriteAttribute(QStringView Name, QStringView Value)
    {
        WritePieces(u" ", Name, u"=\"", Value, u"\"");
    }
    // "</" Name ">".
    void WriteEndTag(QStringView Name) { WritePieces(u"</", Name, u">", {}, {}); }
    // ">" escaped Text "</" Name ">".
    void WriteTextAndEndTag(QStringView Text, QStringView Name)
    {
        WritePieces(u">", {}, {}, Text, u"</");
        WritePieces({}, Name, u">", {}, {});
    }

    // For a caller that writes a run of pieces at once: where to write up to Chars characters'
    // worth, or nullptr when the run must go piece by piece (another encoding than UTF-8, a
    // surrogate waiting for its pair, a run larger than a block). Advance(End) takes what it wrote.
    char* Room(qsizetype Chars)
    {
        if (FUtf8 && !FPendingHigh && FEnd - FPos >= Chars * MaxBytesPerChar)
            return FPos;
        return RoomAfterFlush(Chars);
    }
    void Advance(char* End) { FPos = End; }
    // ASCII S at O.
    static char* PutAscii(char* O, QStringView S)
    {
        for (const QChar c : S)
            *O++ = char(c.unicode());
        return O;
    }
    // S as it is, or escaped, at O; what follows is ASCII, so a high surrogate at its end is a lone one.
    static char* PutText(char* O, QStringView S) { return Encode<false>(S, O); }
    static char* PutEscaped(char* O, QStringView S) { return Encode<true>(S, O); }

    // Hands what is gathered to the device. After a failed write nothing more is written.
    void Flush();
    // Why a write failed; empty while none did.
    const QString& Error() const { return FError; }
    void SetError(const QString& Error);

private:
    // The most bytes one character takes: "&quot;" (a surrogate pair takes 4 for 2 characters).
    static constexpr qsizetype MaxBytesPerChar = 6;

    static bool IsSpecial(char16_t C)
    {
        constexpr quint64 special = 1ull << '&' | 1ull << '<' | 1ull << '>' | 1ull << '"' | 1ull << '\'';
        return C < 64 && (special >> C) & 1;
    }
    static bool IsHighSurrogate(char16_t C) { return (C & 0xFC00) == 0xD800; }
    char* RoomAfterFlush(qsizetype Chars);
    // Copies the leading plain characters of [P, E) (ASCII, and with Escape none of & < > " ') to
    // O; returns how many. O has room for 6 bytes a character.
    template <bool Escape>
    static qsizetype CopyPlainAscii(const char16_t* const Start, const char16_t* E, char* O)
    {
        const char16_t* p = Start;
#ifdef __SSE2__
        for (; E - p >= 8; p += 8, O += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i plain
                = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
            if constexpr (Escape) {
                const __m128i special
                    = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('&')),
                                                    _mm_cmpeq_epi16(v, _mm_set1_epi16('<'))),
                                       _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('>')),
                                           _mm_cmpeq_epi16(v, _mm_set1_epi16('"')))),
                        _mm_cmpeq_epi16(v, _mm_set1_epi16('\'')));
                plain = _mm_andnot_si128(special, plain);
            }
            // Bytes past the first character that is not plain are stored too; what follows
            // overwrites them.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(O), _mm_packus_epi16(v, v));
            const unsigned mask = unsigned(_mm_movemask_epi8(plain));
            if (mask != 0xFFFF)
                return (p - Start) + __builtin_ctz(~mask) / 2;
        }
#endif
        for (; p < E && *p < 0x80 && !(Escape && IsSpecial(*p)); ++p, ++O)
            *O = char(*p);
        return p - Start;
    }
    // Encodes the characters that are not plain ASCII, from P on, and returns where it stopped.
    template <bool Escape> static char* EncodeOther(const char16_t*& P, const char16_t* E, char* O);
    // Encodes S as UTF-8 (escaped with Escape) to O, which has room for the most it can take. A
    // high surrogate at the end of S is a lone one.
    template <bool Escape> static char* Encode(QStringView S, char* O)
    {
        const char16_t* p = S.utf16();
        const char16_t* const e = p + S.size();
        for (;;) {
            const qsizetype plain = CopyPlainAscii<Escape>(p, e, O);
            p += plain;
            O += plain;
            if (p == e)
                return O;
            O = EncodeOther<Escape>(p, e, O);
        }
    }
    template <bool Escape> void Put(QStringView S)
    {
        // Most pieces are short and end in neither half of a pair.
        if (FUtf8 && !FPendingHigh && FEnd - FPos >= S.size() * MaxBytesPerChar
            && (S.isEmpty() || !IsHighSurrogate(S.back().unicode())))
            FPos = Encode<Escape>(S, FPos);
        else
            PutSlowly<Escape>(S);
    }
    // Lead, Name as it is, Middle, Value escaped, Tail; Lead, Middle and Tail are ASCII.
    void WritePieces(
        QStringView Lead, QStringView Name, QStringView Middle, QStringView Value, QStringView Tail)
    {
        const qsizetype most
            = (Lead.size() + Name.size() + Middle.size() + Value.size() + Tail.size()) * MaxBytesPerChar;
        if (FUtf8 && !FPendingHigh && FEnd - FPos >= most) {
            char* o = PutAscii(FPos, Lead);
            o = Encode<false>(Name, o);
            o = PutAscii(o, Middle);
            o = Encode<true>(Value, o);
            FPos = PutAscii(o, Tail);
            return;
        }
        WritePiecesSlowly(Lead, Name, Middle, Value, Tail);
    }
    void WritePiecesSlowly(
        QStringView Lead, QStringView Name, QStringView Middle, QStringView Value, QStringView Tail);
    template <bool Escape> void PutSlowly(QStringView S);
    template <bool Escape> void WriteUtf8(QStringView S);
    template <bool Escape> void WriteUtf16(QStringView S);
    // Makes room for at least Bytes more bytes.
    void Reserve(qsizetype Bytes);
    void WriteBytes(const char* Data, qint64 Size);

    QIODevice& FDevice;
    const bool FUtf8;
    bool FByteOrderMark;
    // UTF-8: the block of encoded bytes, filled up to FPos.
    std::unique_ptr<char[]> FBlock;
    qsizetype FBlockSize = 0;
    char* FPos = nullptr;
    char* FEnd = nullptr;
    // A high surrogate that ended the last piece Write or WriteEscaped wrote: its pair may begin
    // the next piece.
    char16_t FPendingHigh = 0;
    // Other encodings: the characters, encoded when flushed.
    QStringEncoder FEncoder;
    QString FChars;
    QString FError;
};
