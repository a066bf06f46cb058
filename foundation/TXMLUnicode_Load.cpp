#include "foundation/TXMLUnicodeParser.h"

#include "foundation/TXMLValue.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace {

constexpr char16_t CDATAMarker[] = u"![CDATA[";
constexpr char16_t CommentMarker[] = u"!--";
constexpr char16_t DocTypeMarker[] = u"!DOCTYPE";
// Bytes decoded and fed to the parser at a time.
constexpr qint64 InputBlock = 64 * 1024;

const char16_t* Find(const char16_t* P, const char16_t* End, char16_t C)
{
    const qsizetype I = QStringView(P, End - P).indexOf(QChar(C));
    return I < 0 ? End : P + I;
}

// The ">" ending a tag whose text starts at P: the first one outside a pair of double quotes.
// nullptr when the tag does not end before End, or when it starts with "!" and may be a CDATA
// section, comment or DOCTYPE, which the state machine handles.
const char16_t* PlainTagEnd(const char16_t* P, const char16_t* End)
{
    if (P == End || *P == u'!')
        return nullptr;
    for (; P < End; ++P) {
        if (*P == u'>')
            return P;
        if (*P == u'"') {
            P = Find(P + 1, End, u'"');
            if (P == End)
                return nullptr;
        }
    }
    return nullptr;
}

} // namespace

bool TXMLUnicode::Feed(const char16_t* P, const char16_t* End)
{
    TParser& S = *FParser;
    const auto Append = [&S](const char16_t* From, const char16_t* To) {
        if (To > From)
            S.Collected.append(reinterpret_cast<const QChar*>(From), To - From);
    };
    const auto StartTag = [&] {
        AppendText(S.Collected);
        S.Collected.resize(0);
        S.InTag = true;
        S.CheckCDATA = S.CheckComment = S.CheckDocType = true;
        S.MarkerPos = 0;
    };
    const auto EndTag = [&] {
        S.InTag = false;
        S.CheckCDATA = S.CheckComment = S.CheckDocType = false;
        const bool Ok = HandleTag(S.Collected);
        S.Collected.resize(0);
        return Ok;
    };
    const auto EnterMode = [&S](bool& Mode) {
        S.InTag = false;
        S.CheckCDATA = S.CheckComment = S.CheckDocType = false;
        S.EndPos = 0;
        S.Collected.resize(0);
        Mode = true;
    };

    while (P < End) {
        if (S.InCDATA || S.InComment || S.InDocTypeSubset) {
            // Comments and DOCTYPE subsets are dropped, so only CDATA keeps its characters.
            const char16_t* Marker = S.InCDATA ? u"]]>" : S.InComment ? u"-->" : u"]>";
            const int Len = S.InDocTypeSubset && !S.InCDATA && !S.InComment ? 2 : 3;
            const bool Keep = S.InCDATA;
            bool Ended = false;
            while (P < End && !Ended) {
                if (S.EndPos == 0) {
                    const char16_t* Q = Find(P, End, Marker[0]);
                    if (Keep)
                        Append(P, Q);
                    P = Q;
                    if (P == End)
                        break;
                }
                const char16_t C = *P++;
                if (C == Marker[S.EndPos]) {
                    Ended = ++S.EndPos == Len;
                } else {
                    // The characters matched so far are text; C is not tried as a new start.
                    if (Keep) {
                        Append(Marker, Marker + S.EndPos);
                        S.Collected.append(QChar(C));
                    }
                    S.EndPos = 0;
                }
            }
            if (!Ended)
                continue;
            S.EndPos = 0;
            if (S.InCDATA) {
                S.InCDATA = false;
                NewElement(QString(), true)->Text().SetValue(DecodeValue(S.Collected));
            } else if (S.InComment) {
                S.InComment = false;
            } else {
                S.InDocTypeSubset = S.InDocType = false;
            }
            S.Collected.resize(0);
            continue;
        }
        if (S.InQuote) {
            const char16_t* Q = Find(P, End, u'"');
            if (Q == End) {
                Append(P, End);
                break;
            }
            Append(P, Q + 1);
            S.InQuote = false;
            P = Q + 1;
            continue;
        }
        if (!S.InTag) {
            if (S.InDocType) {
                const char16_t C = *P++;
                if (C == u'[') {
                    S.InDocTypeSubset = true;
                    S.EndPos = 0;
                } else if (C == u'>') {
                    S.InDocType = false;
                    S.Collected.resize(0);
                } else if (C == u'<') {
                    StartTag();
                } else {
                    S.Collected.append(QChar(C));
                }
                continue;
            }
            const char16_t* Q = Find(P, End, u'<');
            if (Q == End) {
                Append(P, End);
                break;
            }
            if (S.Collected.isEmpty()) {
                // Text and tag complete in this block: handled in place, nothing collected.
                AppendText(QStringView(P, Q));
                if (const char16_t* T = PlainTagEnd(Q + 1, End)) {
                    if (!HandleTag(QStringView(Q + 1, T)))
                        return false;
                    P = T + 1;
                    continue;
                }
            } else {
                Append(P, Q);
            }
            P = Q + 1;
            StartTag();
            continue;
        }
        if (S.CheckCDATA || S.CheckComment || S.CheckDocType) {
            const char16_t C = *P++;
            if (C == u'>') {
                if (!EndTag())
                    return false;
                continue;
            }
            S.Collected.append(QChar(C));
            if (C == u'"')
                S.InQuote = true;
            const int Pos = S.MarkerPos++;
            if (S.CheckCDATA && C != CDATAMarker[Pos])
                S.CheckCDATA = false;
            if (S.CheckComment && C != CommentMarker[Pos])
                S.CheckComment = false;
            if (S.CheckDocType && C != DocTypeMarker[Pos])
                S.CheckDocType = false;
            if (S.CheckCDATA && Pos + 1 == 8)
                EnterMode(S.InCDATA);
            else if (S.CheckComment && Pos + 1 == 3)
                EnterMode(S.InComment);
            else if (S.CheckDocType && Pos + 1 == 8)
                EnterMode(S.InDocType);
            continue;
        }
        const char16_t* Q = P;
        while (Q < End && *Q != u'>' && *Q != u'"')
            ++Q;
        Append(P, Q);
        P = Q;
        if (P == End)
            break;
        ++P;
        if (*Q == u'"') {
            S.Collected.append(QChar(u'"'));
            S.InQuote = true;
            continue;
        }
        if (!EndTag())
            return false;
    }
    return true;
}

QString TXMLUnicode::PendingInputProblem() const
{
    const TParser& S = *FParser;
    if (S.InTag || S.InQuote || S.InCDATA || S.InComment || S.InDocType || S.InDocTypeSubset)
        return QStringLiteral("the file ends inside a tag");
    // Text is handed on at the next "<": outside every element, what is left belongs to none.
    if (ElementsOpen() == 0 && !TXMLValue::TrimControl(S.Collected).isEmpty())
        return Root() ? QStringLiteral("text follows the end of the document")
                      : QStringLiteral("text comes before the document");
    return QString();
}

bool TXMLUnicode::LoadBytes(QIODevice* Stream, const char* Buffer, qint64 Size)
{
    try {
        QByteArray Block;
        qint64 Done = 0;
        // The next block of input: from the buffer in place, or read from the stream.
        const auto NextBlock = [&](const char*& Data, qint64& N) {
            qint64 Want = InputBlock;
            if (Size >= 0)
                Want = std::min(Want, Size - Done);
            if (Want <= 0) {
                N = 0;
                return true;
            }
            if (!Stream) {
                Data = Buffer + Done;
                N = Want;
            } else {
                Block.resize(Want);
                N = Stream->read(Block.data(), Want);
                if (N < 0)
                    return false;
                Data = Block.constData();
            }
            Done += N;
            return true;
        };

        const char* Data = nullptr;
        qint64 N = 0;
        if (!NextBlock(Data, N))
            return false;
        const auto Starts = [&](const char* Bom, qint64 Len) {
            return N >= Len && std::memcmp(Data, Bom, size_t(Len)) == 0;
        };
        struct TBom {
            QStringConverter::Encoding Encoding;
            const char* Bytes;
            qint64 Len;
        };
        static const TBom Boms[] = { { QStringConverter::Utf8, "\xEF\xBB\xBF", 3 },
            { QStringConverter::Utf16LE, "\xFF\xFE", 2 }, { QStringConverter::Utf16BE, "\xFE\xFF", 2 } };
        QStringConverter::Encoding Encoding = FForcedEncoding.value_or(QStringConverter::Utf8);
        for (const TBom& B : Boms)
            if ((!FForcedEncoding || *FForcedEncoding == B.Encoding) && Starts(B.Bytes, B.Len)) {
                Encoding = B.Encoding;
                Data += B.Len;
                N -= B.Len;
                break;
            }
        // The mark, if any, is skipped above; a second one would be text.
        QStringDecoder Decoder(Encoding, QStringConverter::Flag::ConvertInitialBom);
        std::vector<char16_t> Chars;
        while (N > 0) {
            Chars.resize(size_t(Decoder.requiredSpace(N)));
            QChar* Out
                = Decoder.appendToBuffer(reinterpret_cast<QChar*>(Chars.data()), QByteArrayView(Data, N));
            if (!Feed(Chars.data(), reinterpret_cast<const char16_t*>(Out)))
                return false;
            if (!NextBlock(Data, N))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TXMLUnicode::LoadFromStream(QIODevice& Stream, qint64 MaxRead)
{
    return LoadBytes(&Stream, nullptr, MaxRead > 0 ? MaxRead : -1);
}

bool TXMLUnicode::LoadFromBuffer(const char* Buffer, qint64 Size)
{
    return LoadBytes(nullptr, Buffer, std::max<qint64>(Size, 0));
}

bool TXMLUnicode::LoadFromMemoryStream(QBuffer& Stream, qint64 Size)
{
    const QByteArray& Data = Stream.data();
    const qint64 Pos = Stream.pos();
    const qint64 Available = std::max<qint64>(Data.size() - Pos, 0);
    const qint64 N = Size < 0 ? Available : std::min(Size, Available);
    const bool Ok = LoadFromBuffer(Data.constData() + Pos, N);
    Stream.seek(Pos + N);
    return Ok;
}

bool TXMLUnicode::LoadFromString(QStringView S)
{
    try {
        return Feed(S.utf16(), S.utf16() + S.size());
    } catch (const std::exception&) {
        return false;
    }
}

bool TXMLUnicode::LoadFromFile(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    return LoadFromStream(File);
}
