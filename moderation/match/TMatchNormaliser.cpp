#include "moderation/match/TMatchNormaliser.h"

#include "foundation/TmkLogFile.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <vector>

namespace {

icu::UnicodeString Alias(const QString& Text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(Text.utf16()), int32_t(Text.size()));
}

QString ToQString(const icu::UnicodeString& Text)
{
    return QString(reinterpret_cast<const QChar*>(Text.getBuffer()), Text.length());
}

bool IsAscii(const QString& Text)
{
    for (const QChar c : Text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool IsApostrophe(char32_t C)
{
    return C == 0x2019 || C == 0x2018 || C == 0x02BC;
}

// Characters that hide inside words without being seen, and marks that only decorate a letter. The
// kana voicing marks make other letters (ば is not は), so they stay.
bool IsInvisible(char32_t C)
{
    if (C == 0x115F || C == 0x1160 || C == 0x3164 || C == 0xFFA0 || C == 0x0640)
        return true;
    if (C == 0x3099 || C == 0x309A)
        return false;
    const int8_t category = u_charType(C);
    return category == U_FORMAT_CHAR || category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK;
}

// Text with each run of white space as one space, none at either end.
QString CollapseSpaces(const QString& Text)
{
    QString out(Text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    QChar* const begin = to;
    bool space = false;
    for (const QChar c : Text) {
        const char16_t unit = c.unicode();
        if (unit == ' ' || (unit >= 0x09 && unit <= 0x0D) || (unit >= 0x80 && u_isUWhiteSpace(unit))) {
            space = to != begin;
            continue;
        }
        if (space)
            *to++ = QLatin1Char(' ');
        space = false;
        *to++ = c;
    }
    out.truncate(to - begin);
    return out;
}

QString AsciiBaseForm(const QString& Text)
{
    QString folded = CollapseSpaces(Text);
    for (QChar& c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return folded;
}

char16_t StandIn(QChar C)
{
    switch (C.unicode()) {
    case '0':
        return 'o';
    case '1':
        return chIOrL;
    case '3':
        return 'e';
    case '4':
        return 'a';
    case '5':
        return 's';
    case '7':
        return 't';
    case '@':
        return 'a';
    case '$':
        return 's';
    default:
        return 0;
    }
}

bool IsWordChar(QChar C)
{
    return C.isLetterOrNumber() || C == QChar(chIOrL);
}
bool IsLetter(QChar C)
{
    return C.isLetter() || C == QChar(chIOrL);
}
bool IsSpacingSeparator(QChar C)
{
    return C == QLatin1Char('.') || C == QLatin1Char('-') || C == QLatin1Char('_') || C == QLatin1Char('*')
        || C == QLatin1Char(' ');
}

bool IsSingleLetter(const QString& Text, qsizetype I)
{
    return IsLetter(Text[I]) && (I == 0 || !IsWordChar(Text[I - 1]))
        && (I + 1 == Text.size() || !IsWordChar(Text[I + 1]));
}

// "b.a.d", "b a d": three or more single letters, each separated by one separator, read as a word.
QString JoinSpacedLetters(const QString& Text)
{
    QString out(Text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype i = 0;
    while (i < Text.size()) {
        if (!IsSingleLetter(Text, i)) {
            *to++ = Text[i++];
            continue;
        }
        qsizetype last = i;
        int letters = 1;
        while (
            last + 2 < Text.size() && IsSpacingSeparator(Text[last + 1]) && IsSingleLetter(Text, last + 2)) {
            last += 2;
            ++letters;
        }
        if (letters < 3) {
            *to++ = Text[i++];
            continue;
        }
        for (qsizetype k = i; k <= last; k += 2)
            *to++ = Text[k];
        i = last + 1;
    }
    out.truncate(to - out.constData());
    return out;
}

// Han, Hiragana and Katakana are one script here: Japanese mixes them in one word.
UScriptCode ScriptOf(char32_t C)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(C, &status);
    if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_KATAKANA_OR_HIRAGANA)
        return USCRIPT_HAN;
    return U_SUCCESS(status) ? script : USCRIPT_UNKNOWN;
}

bool IsScriptOfWords(UScriptCode Script)
{
    return Script != USCRIPT_COMMON && Script != USCRIPT_INHERITED && Script != USCRIPT_UNKNOWN;
}

struct TCodePoint {
    char32_t Value;
    qsizetype Offset;
    qsizetype Length;
};

std::vector<TCodePoint> CodePoints(QStringView Text)
{
    std::vector<TCodePoint> points;
    points.reserve(size_t(Text.size()));
    for (qsizetype i = 0; i < Text.size();) {
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            points.push_back({ QChar::surrogateToUcs4(Text[i], Text[i + 1]), i, 2 });
            i += 2;
        } else {
            points.push_back({ Text[i].unicode(), i, 1 });
            ++i;
        }
    }
    return points;
}

} // namespace

TMatchNormaliser::TMatchNormaliser()
{
    UErrorCode status = U_ZERO_ERROR;
    FNfkc = icu::Normalizer2::getNFKCInstance(status);
    FNfd = icu::Normalizer2::getNFDInstance(status);
    FNfc = icu::Normalizer2::getNFCInstance(status);
    FSpoof = uspoof_open(&status);
    FWords.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without ICU's data every text would pass unnormalised: say so once.
        Log(QStringLiteral("Text matching: ICU's normalisation data is missing (%1)")
                .arg(QString::fromLatin1(u_errorName(status))));
        FNfkc = FNfd = FNfc = nullptr;
    }
}

TMatchNormaliser::~TMatchNormaliser()
{
    if (FSpoof)
        uspoof_close(FSpoof);
}

QString TMatchNormaliser::BaseForm(const QString& Text) const
{
    if (IsAscii(Text) || !FNfkc)
        return AsciiBaseForm(Text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString compatible = FNfkc->normalize(Alias(Text), status);
    compatible.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString decomposed = FNfd->normalize(compatible, status);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (IsApostrophe(c))
            kept.append(UChar32('\''));
        else if (!IsInvisible(c))
            kept.append(c);
    }
    const icu::UnicodeString composed = FNfc->normalize(kept, status);
    if (U_FAILURE(status))
        return AsciiBaseForm(Text);
    return CollapseSpaces(ToQString(composed));
}

QString TMatchNormaliser::MatchForm(const QString& Base) const
{
    const QString standIns = JoinSpacedLetters(ReplaceStandIns(Base));
    return IsAscii(standIns) ? standIns : ReplaceLookAlikes(standIns);
}

QString TMatchNormaliser::ReplaceStandIns(const QString& Base) const
{
    QString out(Base.size(), Qt::Uninitialized);
    QChar* to = out.data();
    const QChar* from = Base.constData();
    const qsizetype size = Base.size();
    qsizetype start = 0;
    bool separated = false;
    while (start < size) {
        qsizetype end = start;
        bool hasLetter = false;
        for (; end < size && from[end] != QLatin1Char(' '); ++end)
            hasLetter = hasLetter || from[end].isLetter()
                || (from[end].isHighSurrogate() && end + 1 < size
                    && QChar::isLetter(QChar::surrogateToUcs4(from[end], from[end + 1])));
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = from[i];
            // A mention or a hashtag: the name after it is a word of its own.
            if ((c == QLatin1Char('@') || c == QLatin1Char('#')) && (i == start || from[i - 1].isPunct())) {
                *to++ = QLatin1Char(' ');
                separated = true;
                continue;
            }
            const char16_t letter = hasLetter ? StandIn(c) : 0;
            *to++ = letter ? QChar(letter) : c;
        }
        if (end < size)
            *to++ = QLatin1Char(' ');
        start = end + 1;
    }
    out.truncate(to - out.constData());
    return separated ? CollapseSpaces(out) : out;
}

QString TMatchNormaliser::ReplaceLookAlikes(const QString& Text) const
{
    const std::vector<TCodePoint> points = CodePoints(Text);
    // Most posts outside ASCII only add emoji or punctuation: nothing to look at.
    if (std::none_of(points.begin(), points.end(),
            [](const TCodePoint& Point) { return Point.Value >= 0x80 && u_isalpha(Point.Value); }))
        return Text;
    int letters = 0;
    int latin = 0;
    for (const TCodePoint& point : points) {
        if (!u_isalpha(point.Value))
            continue;
        ++letters;
        latin += ScriptOf(point.Value) == USCRIPT_LATIN;
    }
    const bool mostlyLatin = latin * 2 > letters;

    QString out = Text;
    size_t tokenStart = 0;
    while (tokenStart < points.size()) {
        size_t tokenEnd = tokenStart;
        while (tokenEnd < points.size() && points[tokenEnd].Value != ' ')
            ++tokenEnd;
        UScriptCode first = USCRIPT_INVALID_CODE;
        bool mixed = false;
        bool allLookAlike = true;
        for (size_t i = tokenStart; i < tokenEnd; ++i) {
            if (!u_isalpha(points[i].Value))
                continue;
            const UScriptCode script = ScriptOf(points[i].Value);
            if (IsScriptOfWords(script)) {
                if (first == USCRIPT_INVALID_CODE)
                    first = script;
                else if (script != first)
                    mixed = true;
            }
            allLookAlike = allLookAlike && (points[i].Value < 0x80 || LookAlike(points[i].Value));
        }
        const bool foreignLookingLatin = !mixed && first != USCRIPT_INVALID_CODE && first != USCRIPT_LATIN
            && mostlyLatin && allLookAlike;
        if (mixed || foreignLookingLatin) {
            for (size_t i = tokenStart; i < tokenEnd; ++i) {
                const char16_t latinLetter = u_isalpha(points[i].Value) ? LookAlike(points[i].Value) : 0;
                if (!latinLetter)
                    continue;
                // A letter beyond the BMP becomes one unit: mark the second to be dropped below.
                out[points[i].Offset] = QChar(latinLetter);
                if (points[i].Length == 2)
                    out[points[i].Offset + 1] = QChar(0xFFFF);
            }
        }
        tokenStart = tokenEnd + 1;
    }
    out.remove(QChar(0xFFFF));
    return out;
}

char16_t TMatchNormaliser::LookAlike(char32_t C) const
{
    if (C < 0x80 || !FSpoof)
        return 0;
    const auto known = FLookAlikes.constFind(C);
    if (known != FLookAlikes.constEnd())
        return *known;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(FSpoof, 0, icu::UnicodeString(UChar32(C)), skeleton, &status);
    char16_t latin = 0;
    if (U_SUCCESS(status) && skeleton.countChar32() == 1) {
        const UChar32 s = skeleton.char32At(0);
        if (s >= 'a' && s <= 'z')
            latin = char16_t(s);
        else if (s >= 'A' && s <= 'Z')
            latin = char16_t(s + 32);
    }
    FLookAlikes.insert(C, latin);
    return latin;
}

std::vector<bool> TMatchNormaliser::WordBoundaries(const QString& Text) const
{
    std::vector<bool> boundaries(size_t(Text.size()) + 1, false);
    boundaries.front() = boundaries.back() = true;
    if (!FWords)
        return boundaries;
    // The stand-in for "i" or "l" is a letter to the word rules, not a private-use character.
    QString letters = Text;
    letters.replace(QChar(chIOrL), QLatin1Char('l'));
    const icu::UnicodeString text = Alias(letters);
    FWords->setText(text);
    for (int32_t at = FWords->first(); at != icu::BreakIterator::DONE; at = FWords->next())
        boundaries[size_t(at)] = true;
    return boundaries;
}

bool TMatchNormaliser::HasDirectionOverride(const QString& Text)
{
    return Text.contains(QChar(0x202D)) || Text.contains(QChar(0x202E));
}

QString TMatchNormaliser::DisplayOrder(const QString& Text)
{
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    if (!bidi)
        return Text;
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(Text.utf16()), int32_t(Text.size()), UBIDI_DEFAULT_LTR,
        nullptr, &status);
    QString visual(Text.size(), Qt::Uninitialized);
    const int32_t length = ubidi_writeReordered(bidi, reinterpret_cast<UChar*>(visual.data()),
        int32_t(visual.size()), UBIDI_REMOVE_BIDI_CONTROLS, &status);
    ubidi_close(bidi);
    if (U_FAILURE(status))
        return Text;
    visual.truncate(length);
    return visual;
}

bool TMatchNormaliser::HasUnspacedScript(const QString& Text)
{
    for (const TCodePoint& point : CodePoints(Text)) {
        switch (ScriptOf(point.Value)) {
        case USCRIPT_HAN:
        case USCRIPT_THAI:
        case USCRIPT_LAO:
        case USCRIPT_KHMER:
        case USCRIPT_MYANMAR:
            return true;
        default:
            break;
        }
    }
    return false;
}
