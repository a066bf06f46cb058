#pragma once
#include "moderation/match/TBlockEntry.h"

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

#include "moderation/match/TPreparedText.h"

class TMatchNormaliser;

// A compiled block list: every word, phrase, contains and regular expression entry searched in one
// pass over each form of a text (Hyperscan). Word and contains entries read the match form: a run of
// a letter in the text matches the same letter of the entry when it is at least as long, "i" and "l"
// match the stand-in of "1". Hyperscan finds candidates in the squeezed form (each letter run as one
// letter); each is then checked against the real runs and, for whole words, the word boundaries.
// Regular expressions read the base form, letter case ignored. Not thread-safe.
class TBlockMatcher {
public:
    explicit TBlockMatcher(TMatchNormaliser& Normaliser);
    ~TBlockMatcher();
    TBlockMatcher(const TBlockMatcher&) = delete;
    TBlockMatcher& operator=(const TBlockMatcher&) = delete;

    // Compiles the entries; one that cannot be used (an invalid regular expression, one that
    // matches empty text, an entry that normalises to nothing) is left out and listed in Problems().
    void SetEntries(std::vector<TBlockEntry> Entries);
    const std::vector<TBlockEntry>& Entries() const { return FEntries; }
    const std::vector<TBlockEntryProblem>& Problems() const { return FProblems; }
    bool IsEmpty() const { return FEntries.empty(); }

    // The index into Entries() of an entry Text matches, or -1.
    int Match(const TPreparedText& Text) const;
    // The same for each variant of a text (as given, as displayed).
    int Match(const std::vector<TPreparedText>& Variants) const;
    int Match(const QString& Text) const;

    // The regular expression (PCRE syntax) equivalent to a word or contains entry of this match form
    // over the match form of a text; empty for an empty form.
    static QString PatternOf(const QString& MatchForm);
    // Whether a word entry with this match form needs word boundaries (not in unspaced scripts).
    static bool IsWholeWordForm(TBlockEntryKind Kind, const QString& MatchForm);

    TMatchNormaliser& Normaliser() const { return FNormaliser; }

    // Whether word or contains entry Index matches the match form of Text ending in Run (where the
    // literal search found it), starting and ending on word boundaries for a whole word.
    bool MatchesInRun(const TPreparedText& Text, int Index, TPreparedText::TRun Run) const;

    // Whether regular expression entry Index matches the base form of Text.
    bool ExpressionMatches(const TPreparedText& Text, int Index) const;

private:
    struct TDatabase;
    // One step of an entry: a letter run of at least Min, or one other character.
    struct TStep {
        char32_t C;
        int Min;
        bool Run;
    };
    static std::vector<TStep> StepsOf(const QString& MatchForm);
    static QByteArray SqueezedLiteralOf(const std::vector<TStep>& Steps);
    bool MatchesEndingAt(const TPreparedText& Text, int Index, qsizetype End, int& Budget) const;
    bool StartsBefore(const TPreparedText& Text, const std::vector<TStep>& Steps, size_t Count, qsizetype End,
        bool WholeWord, int& Budget) const;
    int ScanFallbacks(const TPreparedText& Text) const;

    TMatchNormaliser& FNormaliser;
    std::vector<TBlockEntry> FEntries;
    std::vector<TBlockEntryProblem> FProblems;
    std::vector<bool> FWholeWord;
    std::vector<std::vector<TStep>> FSteps;
    std::unique_ptr<TDatabase> FWords;
    std::unique_ptr<TDatabase> FExpressions;
    // Each regular expression entry's own expression, which confirms Hyperscan's candidates.
    std::vector<QRegularExpression> FExpressionChecks;
    // Regular expressions Hyperscan cannot even pre-filter: always tried.
    std::vector<int> FFallbacks;
};
