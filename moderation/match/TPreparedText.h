#pragma once
#include <QByteArray>
#include <QString>

#include <vector>

class TMatchNormaliser;

// One text in the forms the block lists read, made once and matched against any number of lists.
// The word boundaries are found only when a whole-word entry asks. Not thread-safe.
class TPreparedText {
public:
    TPreparedText(const TMatchNormaliser& Normaliser, const QString& Text);

    // The text as given, and in the order in which it is displayed when direction overrides
    // reorder it: both are checked.
    static std::vector<TPreparedText> Variants(const TMatchNormaliser& Normaliser, const QString& Text);

    const QString& Base() const { return FBase; }
    const QString& Match() const { return FMatch; }
    // Made when first asked: only regular expressions read it.
    const QByteArray& BaseUtf8() const;
    // The match form in UTF-8 with each run of one letter squeezed to one letter, and "i", "l" and
    // the stand-in of "1" all read as "I" (which folded text never holds): what the literal search
    // reads. Squeeze an entry's letters the same way with SqueezedLetter().
    const QByteArray& Squeezed() const { return FSqueezed; }
    static char32_t SqueezedLetter(char32_t C);
    static void AppendUtf8(QByteArray& Out, char32_t C);
    // Writes C as UTF-8 at To; where the next character goes.
    static char* WriteUtf8(char* To, char32_t C);

    // Whether a word boundary is at Offset of the match form (UTF-16 units); false outside it.
    bool IsBoundary(qsizetype Offset) const;
    // Whether [From, To) of the match form starts and ends on word boundaries.
    bool IsWholeWord(qsizetype From, qsizetype To) const { return IsBoundary(From) && IsBoundary(To); }
    // The run of the match form (UTF-16 offsets) behind the squeezed character ending at Byte; -1s
    // inside a character or beyond the end.
    struct TRun {
        qsizetype Start;
        qsizetype End;
    };
    TRun RunEndingAt(size_t Byte) const;

private:
    void Squeeze();

    const TMatchNormaliser* FNormaliser;
    QString FBase;
    QString FMatch;
    mutable QByteArray FBaseUtf8;
    QByteArray FSqueezed;
    // For each byte offset of the squeezed text that ends a character, its run in the match form.
    std::vector<TRun> FRuns;
    mutable std::vector<bool> FBoundaries;
};
