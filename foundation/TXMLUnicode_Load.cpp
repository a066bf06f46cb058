/*
 * Turns XML input into elements: bytes are read in blocks, decoded to UTF-16 and run through a
 * state machine that passes text to AppendText and tags to HandleTag. The LoadFrom methods lead to
 * Feed, through LoadBytes where the input is bytes and directly where it is a string. What Feed
 * must remember between blocks is in FParser, so a tag, a marker or a text may be cut at any
 * point. A false result means that a tag was refused, reading failed or an exception was caught.
 * PendingInputProblem judges what is left once the input has ended.
 */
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

// Gives End, not a null pointer, when C is absent, so callers can append the range from P to the
// result either way.
const char16_t* Find(const char16_t* P, const char16_t* End, char16_t C)
{
    const qsizetype i = QStringView(P, End - P).indexOf(QChar(C));
    return i < 0 ? End : P + i;
}

// The ">" ending a tag whose text starts at P: the first one outside a pair of double quotes.
// nullptr when the tag does not end before End, or when it starts with "!" and may be a CDATA
// section, comment or DOCTYPE, which the state machine handles.
const char16_t* PlainTagEnd(const char16_t* P, const char16_t* End)
{
    // With P at End the next block may still begin with "!", so the tag cannot be taken as plain
    // yet.
    if (P == End || *P == u'!')
        return nullptr;
    for (; P < End; ++P) {
        if (*P == u'>')
            return P;
        if (*P == u'"') {
            // Jumps to the closing quote: in a b="x>y"> the result is the last ">", not the one
            // inside the value.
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
    TParser& s = *FParser;
    const auto append = [&s](const char16_t* From, const char16_t* To) {
        if (To > From)
            s.Collected.append(reinterpret_cast<const QChar*>(From), To - From);
    };
    // The text before the tag is handed on first, so that text and tags reach the document in
    // input order.
    const auto startTag = [&] {
        AppendText(s.Collected);
        s.Collected.resize(0);
        s.InTag = true;
        s.CheckCDATA = s.CheckComment = s.CheckDocType = true;
        s.MarkerPos = 0;
    };
    // HandleTag reads Collected, so it is emptied only afterwards.
    const auto endTag = [&] {
        s.InTag = false;
        s.CheckCDATA = s.CheckComment = s.CheckDocType = false;
        const bool ok = HandleTag(s.Collected);
        s.Collected.resize(0);
        return ok;
    };
    // Collected holds just the start marker by now, such as "!--", and is dropped. InTag goes off
    // too, or the section would be read on as a tag.
    const auto enterMode = [&s](bool& Mode) {
        s.InTag = false;
        s.CheckCDATA = s.CheckComment = s.CheckDocType = false;
        s.EndPos = 0;
        s.Collected.resize(0);
        Mode = true;
    };

    // The states are tested from the inside out: InDocType stays set during a subset, and InTag
    // during a quote. Testing InTag before InQuote would end a tag at a ">" inside a quoted value.
    while (P < End) {
        if (s.InCDATA || s.InComment || s.InDocTypeSubset) {
            // Comments and DOCTYPE subsets are dropped, so only CDATA keeps its characters.
            const char16_t* marker = s.InCDATA ? u"]]>" : s.InComment ? u"-->" : u"]>";
            const int len = s.InDocTypeSubset && !s.InCDATA && !s.InComment ? 2 : 3;
            const bool keep = s.InCDATA;
            bool ended = false;
            while (P < End && !ended) {
                // With nothing matched, all up to the next possible marker start is taken in one
                // step. With EndPos above 0, perhaps left by the previous block, this jump would
                // skip the comparison of the next character.
                if (s.EndPos == 0) {
                    const char16_t* q = Find(P, End, marker[0]);
                    if (keep)
                        append(P, q);
                    P = q;
                    if (P == End)
                        break;
                }
                const char16_t c = *P++;
                if (c == marker[s.EndPos]) {
                    ended = ++s.EndPos == len;
                } else {
                    // The characters matched so far are text; C is not tried as a new start.
                    if (keep) {
                        // Matched characters are not in Collected yet and are restored from the
                        // marker: for "a]]b" in a CDATA section EndPos is 2 at the "b", so "]]"
                        // and then "b" are appended.
                        append(marker, marker + s.EndPos);
                        s.Collected.append(QChar(c));
                    }
                    s.EndPos = 0;
                }
            }
            // The block is used up. The mode and EndPos stay set, and the next call goes on from
            // there.
            if (!ended)
                continue;
            s.EndPos = 0;
            if (s.InCDATA) {
                s.InCDATA = false;
                NewElement(QString(), true)->Text().SetValue(DecodeValue(s.Collected));
            } else if (s.InComment) {
                s.InComment = false;
            } else {
                // The ">" of "]>" also ends the DOCTYPE, so both flags go off together.
                s.InDocTypeSubset = s.InDocType = false;
            }
            s.Collected.resize(0);
            continue;
        }
        if (s.InQuote) {
            const char16_t* q = Find(P, End, u'"');
            if (q == End) {
                append(P, End);
                break;
            }
            append(P, q + 1);
            s.InQuote = false;
            P = q + 1;
            continue;
        }
        if (!s.InTag) {
            if (s.InDocType) {
                const char16_t c = *P++;
                if (c == u'[') {
                    s.InDocTypeSubset = true;
                    s.EndPos = 0;
                } else if (c == u'>') {
                    s.InDocType = false;
                    s.Collected.resize(0);
                } else if (c == u'<') {
                    startTag();
                } else {
                    s.Collected.append(QChar(c));
                }
                continue;
            }
            const char16_t* q = Find(P, End, u'<');
            if (q == End) {
                append(P, End);
                break;
            }
            if (s.Collected.isEmpty()) {
                // Text and tag complete in this block: handled in place, nothing collected.
                AppendText(QStringView(P, q));
                if (const char16_t* t = PlainTagEnd(q + 1, End)) {
                    if (!HandleTag(QStringView(q + 1, t)))
                        return false;
                    P = t + 1;
                    continue;
                }
            } else {
                // An earlier block left text here. The parts are joined, so AppendText gets the
                // text whole.
                append(P, q);
            }
            // After the in-place branch the text is already handed on and Collected is empty, so
            // startTag does not add it twice.
            P = q + 1;
            startTag();
            continue;
        }
        // A plain tag spends one character here, as a first character other than "!" clears all
        // three checks. After "!", the next character tells "[", "-" and "D" apart.
        if (s.CheckCDATA || s.CheckComment || s.CheckDocType) {
            const char16_t c = *P++;
            if (c == u'>') {
                if (!endTag())
                    return false;
                continue;
            }
            s.Collected.append(QChar(c));
            if (c == u'"')
                s.InQuote = true;
            // The index stays inside each marker: a check that still holds at its marker's last
            // character enters the mode, which clears the checks, and a failed check is not
            // compared again.
            const int pos = s.MarkerPos++;
            if (s.CheckCDATA && c != CDATAMarker[pos])
                s.CheckCDATA = false;
            if (s.CheckComment && c != CommentMarker[pos])
                s.CheckComment = false;
            if (s.CheckDocType && c != DocTypeMarker[pos])
                s.CheckDocType = false;
            if (s.CheckCDATA && pos + 1 == 8)
                enterMode(s.InCDATA);
            else if (s.CheckComment && pos + 1 == 3)
                enterMode(s.InComment);
            else if (s.CheckDocType && pos + 1 == 8)
                enterMode(s.InDocType);
            continue;
        }
        const char16_t* q = P;
        while (q < End && *q != u'>' && *q != u'"')
            ++q;
        append(P, q);
        P = q;
        if (P == End)
            break;
        ++P;
        if (*q == u'"') {
            s.Collected.append(QChar(u'"'));
            s.InQuote = true;
            continue;
        }
        if (!endTag())
            return false;
    }
    return true;
}

// Meant for the end of the input; an empty result means no problem. Inside a tag Collected holds
// markup, so that case comes before Collected is judged as text. Blanks and line breaks after the
// root are accepted, as TrimControl removes them.
QString TXMLUnicode::PendingInputProblem() const
{
    const TParser& s = *FParser;
    if (s.InTag || s.InQuote || s.InCDATA || s.InComment || s.InDocType || s.InDocTypeSubset)
        return QStringLiteral("the file ends inside a tag");
    // Text is handed on at the next "<": outside every element, what is left belongs to none.
    if (ElementsOpen() == 0 && !TXMLValue::TrimControl(s.Collected).isEmpty())
        return Root() ? QStringLiteral("text follows the end of the document")
                      : QStringLiteral("text comes before the document");
    return QString();
}

// A negative Size reads Stream to its end. Without a Stream, Size must not be negative, since
// nothing else bounds the reads from Buffer.
bool TXMLUnicode::LoadBytes(QIODevice* Stream, const char* Buffer, qint64 Size)
{
    try {
        QByteArray block;
        qint64 Done = 0;
        // The next block of input: from the buffer in place, or read from the stream.
        const auto nextBlock = [&](const char*& Data, qint64& N) {
            // With Size 150000 the blocks are 65536, 65536 and 18928 bytes, then N = 0 tells the
            // end. Done counts the bytes received, not those asked for, so a short read loses
            // nothing.
            qint64 want = InputBlock;
            if (Size >= 0)
                want = std::min(want, Size - Done);
            if (want <= 0) {
                N = 0;
                return true;
            }
            if (!Stream) {
                Data = Buffer + Done;
                N = want;
            } else {
                block.resize(want);
                N = Stream->read(block.data(), want);
                if (N < 0)
                    return false;
                Data = block.constData();
            }
            Done += N;
            return true;
        };

        const char* data = nullptr;
        qint64 N = 0;
        if (!nextBlock(data, N))
            return false;
        const auto starts = [&](const char* Bom, qint64 Len) {
            return N >= Len && std::memcmp(data, Bom, size_t(Len)) == 0;
        };
        struct TBom {
            QStringConverter::Encoding Encoding;
            const char* Bytes;
            qint64 Len;
        };
        static const TBom boms[] = { { QStringConverter::Utf8, "\xEF\xBB\xBF", 3 },
            { QStringConverter::Utf16LE, "\xFF\xFE", 2 }, { QStringConverter::Utf16BE, "\xFE\xFF", 2 } };
        QStringConverter::Encoding encoding = FForcedEncoding.value_or(QStringConverter::Utf8);
        // A forced encoding skips only its own mark. Otherwise the mark found picks the encoding,
        // and without one UTF-8 applies.
        for (const TBom& b : boms)
            if ((!FForcedEncoding || *FForcedEncoding == b.Encoding) && starts(b.Bytes, b.Len)) {
                encoding = b.Encoding;
                data += b.Len;
                N -= b.Len;
                break;
            }
        // The mark, if any, is skipped above; a second one would be text.
        QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
        std::vector<char16_t> chars;
        // One decoder serves all blocks, because it keeps the first bytes of a character that is
        // cut at the end of a block.
        while (N > 0) {
            // appendToBuffer does not check for room, so chars first gets the largest length the
            // block can need; out then marks the real end.
            chars.resize(size_t(decoder.requiredSpace(N)));
            QChar* out
                = decoder.appendToBuffer(reinterpret_cast<QChar*>(chars.data()), QByteArrayView(data, N));
            if (!Feed(chars.data(), reinterpret_cast<const char16_t*>(out)))
                return false;
            if (!nextBlock(data, N))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A MaxRead of 0 or less means no limit.
bool TXMLUnicode::LoadFromStream(QIODevice& Stream, qint64 MaxRead)
{
    return LoadBytes(&Stream, nullptr, MaxRead > 0 ? MaxRead : -1);
}

// A negative Size becomes 0, because LoadBytes would take it as unlimited and read past Buffer.
bool TXMLUnicode::LoadFromBuffer(const char* Buffer, qint64 Size)
{
    return LoadBytes(nullptr, Buffer, std::max<qint64>(Size, 0));
}

// Parses the bytes in place from the current position. A negative Size takes all that is left and
// a too large one is cut to it; 0 loads nothing, unlike in LoadFromStream.
bool TXMLUnicode::LoadFromMemoryStream(QBuffer& Stream, qint64 Size)
{
    const QByteArray& data = Stream.data();
    const qint64 pos = Stream.pos();
    const qint64 available = std::max<qint64>(data.size() - pos, 0);
    const qint64 n = Size < 0 ? available : std::min(Size, available);
    const bool ok = LoadFromBuffer(data.constData() + pos, n);
    // The position moves past these bytes even when loading failed.
    Stream.seek(pos + n);
    return ok;
}

// The text is UTF-16 already, so it needs no decoder and no search for a byte mark.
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
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return LoadFromStream(file);
}
