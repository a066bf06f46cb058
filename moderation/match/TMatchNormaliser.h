#pragma once
#include <QHash>
#include <QString>

#include <unicode/uversion.h>

#include <memory>
#include <vector>

struct USpoofChecker;
U_NAMESPACE_BEGIN
class BreakIterator;
class Normalizer2;
U_NAMESPACE_END

// Stands in the match form for a "1" inside a word: the entry's "i" and "l" both match it.
inline constexpr char16_t chIOrL = 0xE000;

// Brings text to the forms the block lists are matched against. The base form: NFKC, full case
// folding, typographic apostrophes as "'", white space runs as one space; format characters,
// invisible fillers, the Arabic tatweel and combining marks removed. The match form goes on from the
// base form: stand-in digits and symbols read as letters, mentions and hashtags split off, spaced-out
// single letters joined, look-alike letters of other scripts read as Latin, case folded again.
// Not thread-safe (it keeps a cache of look-alikes).
class TMatchNormaliser {
public:
    TMatchNormaliser();
    ~TMatchNormaliser();
    TMatchNormaliser(const TMatchNormaliser&) = delete;
    TMatchNormaliser& operator=(const TMatchNormaliser&) = delete;

    // The base form; empty text gives empty text.
    QString BaseForm(const QString& Text) const;
    // The match form of a base form.
    QString MatchForm(const QString& Base) const;

    // For each offset 0 .. size of a match form, whether a word boundary (Unicode's word rules) is
    // there; both ends always are.
    std::vector<bool> WordBoundaries(const QString& Text) const;

    // Whether Text holds a direction override (U+202D, U+202E) that reorders its letters.
    static bool HasDirectionOverride(const QString& Text);
    // Text in the order in which it is displayed, the direction controls left out; Text itself when
    // the bidirectional algorithm fails.
    static QString DisplayOrder(const QString& Text);

    // Whether Text holds letters of a script written without spaces (Han, Kana, Thai, Lao, Khmer,
    // Myanmar), in which a word has no boundaries to look for.
    static bool HasUnspacedScript(const QString& Text);

private:
    QString ReplaceStandIns(const QString& Base) const;
    QString ReplaceLookAlikes(const QString& Text) const;
    // The small Latin letter c looks like, or 0 when it looks like none.
    char16_t LookAlike(char32_t C) const;

    const icu::Normalizer2* FNfkc = nullptr;
    const icu::Normalizer2* FNfd = nullptr;
    const icu::Normalizer2* FNfc = nullptr;
    USpoofChecker* FSpoof = nullptr;
    std::unique_ptr<icu::BreakIterator> FWords;
    mutable QHash<char32_t, char16_t> FLookAlikes;
};
