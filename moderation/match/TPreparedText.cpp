/*
 * Prepares one text for block list matching. The constructor makes the base form, the match form
 * from it, and from that a squeezed UTF-8 copy with a table that leads from byte offsets back to
 * the match form. A hit in the squeezed bytes can so be turned into UTF-16 offsets, which are then
 * tested for word boundaries. The UTF-8 base form and the boundaries are filled in on first use;
 * the latter asks the normaliser again, so it must outlive this object.
 */
#include "moderation/match/TPreparedText.h"

#include "moderation/match/TMatchNormaliser.h"

// FMatch is made from FBase, so FBase must stay declared before it: members are initialised in the
// order of their declaration.
TPreparedText::TPreparedText(const TMatchNormaliser& Normaliser, const QString& Text)
    : FNormaliser(&Normaliser)
    , FBase(Normaliser.BaseForm(Text))
    , FMatch(Normaliser.MatchForm(FBase))
{
    Squeeze();
}

// "hello" becomes "heIo": both "l" read as "I" and form one run, so FRuns[3] is { 2, 4 } and
// FRuns[4] is { 4, 5 }. Offsets inside a multi-byte character keep -1.
void TPreparedText::Squeeze()
{
    const QChar* units = FMatch.constData();
    const qsizetype size = FMatch.size();
    // At most three bytes of UTF-8 for each UTF-16 unit.
    FSqueezed.resize(size * 3);
    char* to = FSqueezed.data();
    FRuns.assign(size_t(size) * 3 + 1, { -1, -1 });
    FRuns[0] = { 0, 0 };
    const auto pointAt = [&](qsizetype At, qsizetype& Length) -> char32_t {
        Length = 1;
        if (units[At].isHighSurrogate() && At + 1 < size && units[At + 1].isLowSurrogate()) {
            Length = 2;
            return QChar::surrogateToUcs4(units[At], units[At + 1]);
        }
        return units[At].unicode();
    };
    for (qsizetype i = 0; i < size;) {
        qsizetype length = 1;
        const char32_t c = SqueezedLetter(pointAt(i, length));
        qsizetype end = i + length;
        // Only letters are squeezed: "100" keeps both zeros, and spaces stay as they are.
        if (c == 'I' || (c < 0x80 ? (c | 0x20) >= 'a' && (c | 0x20) <= 'z' : QChar::isLetter(c))) {
            qsizetype next = 1;
            while (end < size && SqueezedLetter(pointAt(end, next)) == c)
                end += next;
        }
        to = WriteUtf8(to, c);
        FRuns[size_t(to - FSqueezed.constData())] = { i, end };
        i = end;
    }
    FSqueezed.truncate(to - FSqueezed.constData());
    FRuns.resize(size_t(FSqueezed.size()) + 1);
}

char32_t TPreparedText::SqueezedLetter(char32_t C)
{
    return C == 'i' || C == 'l' || C == chIOrL ? U'I' : C;
}

void TPreparedText::AppendUtf8(QByteArray& Out, char32_t C)
{
    char bytes[4];
    Out.append(bytes, WriteUtf8(bytes, C) - bytes);
}

char* TPreparedText::WriteUtf8(char* To, char32_t C)
{
    if (C < 0x80) {
        *To++ = char(C);
    } else if (C < 0x800) {
        *To++ = char(0xC0 | (C >> 6));
        *To++ = char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        *To++ = char(0xE0 | (C >> 12));
        *To++ = char(0x80 | ((C >> 6) & 0x3F));
        *To++ = char(0x80 | (C & 0x3F));
    } else {
        *To++ = char(0xF0 | (C >> 18));
        *To++ = char(0x80 | ((C >> 12) & 0x3F));
        *To++ = char(0x80 | ((C >> 6) & 0x3F));
        *To++ = char(0x80 | (C & 0x3F));
    }
    return To;
}

std::vector<TPreparedText> TPreparedText::Variants(const TMatchNormaliser& Normaliser, const QString& Text)
{
    std::vector<TPreparedText> variants;
    variants.emplace_back(Normaliser, Text);
    if (TMatchNormaliser::HasDirectionOverride(Text))
        variants.emplace_back(Normaliser, TMatchNormaliser::DisplayOrder(Text));
    return variants;
}

const QByteArray& TPreparedText::BaseUtf8() const
{
    // An empty base form has nothing to convert, so the null array is returned as it is.
    if (FBaseUtf8.isNull() && !FBase.isEmpty())
        FBaseUtf8 = FBase.toUtf8();
    return FBaseUtf8;
}

bool TPreparedText::IsBoundary(qsizetype Offset) const
{
    if (Offset < 0 || Offset > FMatch.size())
        return false;
    if (Offset == 0 || Offset == FMatch.size() || FMatch[Offset - 1] == QLatin1Char(' ')
        || FMatch[Offset] == QLatin1Char(' '))
        return true;
    // Between two ASCII letters or digits the word rules never break: no need to ask them.
    const auto isAsciiWordChar = [](QChar C) {
        return (C >= QLatin1Char('a') && C <= QLatin1Char('z'))
            || (C >= QLatin1Char('0') && C <= QLatin1Char('9')) || C == QChar(chIOrL);
    };
    if (isAsciiWordChar(FMatch[Offset - 1]) && isAsciiWordChar(FMatch[Offset]))
        return false;
    // Offset lies strictly inside the text here, so the text is not empty and the filled vector
    // has entries: empty() can only mean "not asked yet".
    if (FBoundaries.empty())
        FBoundaries = FNormaliser->WordBoundaries(FMatch);
    return FBoundaries[size_t(Offset)];
}

TPreparedText::TRun TPreparedText::RunEndingAt(size_t Byte) const
{
    return Byte < FRuns.size() ? FRuns[Byte] : TRun { -1, -1 };
}
