#include "moderation/match/TBlockMatcher.h"

#include "foundation/TmkLogFile.h"
#include "moderation/match/TMatchNormaliser.h"
#include "moderation/match/TPreparedText.h"

#include <hs/hs.h>

#include <algorithm>

namespace {

constexpr QRegularExpression::PatternOptions ExpressionOptions
    = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

QString Escaped(char32_t C)
{
    if (C < 0x80 && (QChar::isLetterOrNumber(C)))
        return QString(QChar(char16_t(C)));
    if (C < 0x80 && C > 0x20)
        return QLatin1Char('\\') + QChar(char16_t(C));
    return QStringLiteral("\\x{%1}").arg(uint(C), 0, 16);
}

// "i" and "l" also match the stand-in of "1", which matches both.
QString LetterClass(char32_t C)
{
    if (C == 'i' || C == 'l')
        return QStringLiteral("[%1\\x{e000}]").arg(QChar(char16_t(C)));
    if (C == chIOrL)
        return QStringLiteral("[il\\x{e000}]");
    return Escaped(C);
}

struct TScanContext {
    const TBlockMatcher* Matcher;
    const TPreparedText* Text;
    int Found = -1;
};

// Hyperscan reports every end of a candidate in the squeezed form; each is checked on the real text.
int OnWordMatch(unsigned int Id, unsigned long long, unsigned long long To, unsigned int, void* Context)
{
    auto& scan = *static_cast<TScanContext*>(Context);
    if (!scan.Matcher->MatchesInRun(*scan.Text, int(Id), scan.Text->RunEndingAt(size_t(To))))
        return 0;
    scan.Found = int(Id);
    return 1;
}

bool Accepts(char32_t Entry, char32_t Text)
{
    if (Entry == Text)
        return true;
    if (Text == chIOrL)
        return Entry == 'i' || Entry == 'l';
    return Entry == chIOrL && (Text == 'i' || Text == 'l');
}

// The code point that ends at End, and where it starts; 0 before the start.
char32_t PointBefore(const QString& Text, qsizetype End, qsizetype& Start)
{
    if (End <= 0)
        return 0;
    if (End >= 2 && Text[End - 1].isLowSurrogate() && Text[End - 2].isHighSurrogate()) {
        Start = End - 2;
        return QChar::surrogateToUcs4(Text[End - 2], Text[End - 1]);
    }
    Start = End - 1;
    return Text[End - 1].unicode();
}

// Hyperscan only pre-filters regular expressions (it reads neither \b with Unicode word rules nor
// back-references): a candidate is confirmed by the expression itself.
int OnExpressionMatch(unsigned int Id, unsigned long long, unsigned long long, unsigned int, void* Context)
{
    auto& scan = *static_cast<TScanContext*>(Context);
    if (!scan.Matcher->ExpressionMatches(*scan.Text, int(Id)))
        return 0;
    scan.Found = int(Id);
    return 1;
}

} // namespace

// One compiled Hyperscan database with its scratch space.
struct TBlockMatcher::TDatabase {
    hs_database_t* Database = nullptr;
    hs_scratch_t* Scratch = nullptr;
    ~TDatabase()
    {
        hs_free_scratch(Scratch);
        hs_free_database(Database);
    }
};

TBlockMatcher::TBlockMatcher(TMatchNormaliser& Normaliser)
    : FNormaliser(Normaliser)
{
}

TBlockMatcher::~TBlockMatcher() = default;

std::vector<TBlockMatcher::TStep> TBlockMatcher::StepsOf(const QString& MatchForm)
{
    std::vector<TStep> steps;
    const QList<uint> points = MatchForm.toUcs4();
    for (qsizetype i = 0; i < points.size();) {
        const char32_t c = points[i];
        int run = 1;
        const bool letter = QChar::isLetter(c) || c == chIOrL;
        while (letter && i + run < points.size() && points[i + run] == c)
            ++run;
        steps.push_back({ c, run, letter });
        i += run;
    }
    return steps;
}

QByteArray TBlockMatcher::SqueezedLiteralOf(const std::vector<TStep>& Steps)
{
    QByteArray literal;
    char32_t previous = 0;
    for (const TStep& step : Steps) {
        const char32_t c = step.Run ? TPreparedText::SqueezedLetter(step.C) : step.C;
        // An "i" run next to an "l" run is one squeezed run, as in the text.
        if (step.Run && c == previous)
            continue;
        TPreparedText::AppendUtf8(literal, c);
        previous = step.Run ? c : 0;
    }
    return literal;
}

QString TBlockMatcher::PatternOf(const QString& MatchForm)
{
    QString pattern;
    for (const TStep& step : StepsOf(MatchForm)) {
        pattern += LetterClass(step.C);
        if (step.Run)
            pattern += step.Min == 1 ? QStringLiteral("+") : QStringLiteral("{%1,}").arg(step.Min);
    }
    return pattern;
}

bool TBlockMatcher::IsWholeWordForm(TBlockEntryKind Kind, const QString& MatchForm)
{
    return Kind == bekWord && !TMatchNormaliser::HasUnspacedScript(MatchForm);
}

void TBlockMatcher::SetEntries(std::vector<TBlockEntry> Entries)
{
    FEntries = std::move(Entries);
    FProblems.clear();
    FFallbacks.clear();
    FWholeWord.assign(FEntries.size(), false);
    FSteps.assign(FEntries.size(), {});
    FExpressionChecks.assign(FEntries.size(), QRegularExpression());
    FWords.reset();
    FExpressions.reset();

    struct TPatterns {
        bool Literal = false;
        std::vector<QByteArray> Texts;
        std::vector<unsigned int> Flags;
        std::vector<unsigned int> Ids;
    } words, expressions;
    words.Literal = true;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TBlockEntry& entry = FEntries[i];
        const auto problem = [&](const QString& Message) { FProblems.push_back({ int(i), Message }); };
        if (entry.Kind == bekRegex) {
            const QRegularExpression expression(entry.Text, ExpressionOptions);
            if (!expression.isValid()) {
                problem(QStringLiteral("Invalid regular expression: %1 (at %2)")
                            .arg(expression.errorString())
                            .arg(expression.patternErrorOffset()));
                continue;
            }
            if (expression.match(QString()).hasMatch()) {
                problem(QStringLiteral("The regular expression matches empty text"));
                continue;
            }
            FExpressionChecks[i] = expression;
            FExpressionChecks[i].optimize();
            const QByteArray text = entry.Text.toUtf8();
            const unsigned flags
                = HS_FLAG_PREFILTER | HS_FLAG_UTF8 | HS_FLAG_UCP | HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH;
            hs_database_t* alone = nullptr;
            hs_compile_error_t* error = nullptr;
            if (hs_compile(text.constData(), flags, HS_MODE_BLOCK, nullptr, &alone, &error) == HS_SUCCESS) {
                hs_free_database(alone);
                expressions.Texts.push_back(text);
                expressions.Flags.push_back(flags);
                expressions.Ids.push_back(unsigned(i));
            } else {
                hs_free_compile_error(error);
                FFallbacks.push_back(int(i));
            }
            continue;
        }
        const QString form = FNormaliser.MatchForm(FNormaliser.BaseForm(entry.Text));
        if (form.isEmpty()) {
            problem(QStringLiteral("Nothing is left to match once the entry is normalised"));
            continue;
        }
        FWholeWord[i] = IsWholeWordForm(entry.Kind, form);
        FSteps[i] = StepsOf(form);
        words.Texts.push_back(SqueezedLiteralOf(FSteps[i]));
        words.Flags.push_back(0);
        words.Ids.push_back(unsigned(i));
    }

    // A pattern Hyperscan refuses in the whole set (too large, say) is reported and left out; the
    // rest is compiled again.
    const auto compile = [this](TPatterns& Patterns) -> std::unique_ptr<TDatabase> {
        while (!Patterns.Texts.empty()) {
            std::vector<const char*> texts;
            std::vector<size_t> lengths;
            for (const QByteArray& text : Patterns.Texts) {
                texts.push_back(text.constData());
                lengths.push_back(size_t(text.size()));
            }
            auto database = std::make_unique<TDatabase>();
            hs_compile_error_t* error = nullptr;
            const hs_error_t compiled = Patterns.Literal
                ? hs_compile_lit_multi(texts.data(), Patterns.Flags.data(), Patterns.Ids.data(),
                    lengths.data(), unsigned(texts.size()), HS_MODE_BLOCK, nullptr, &database->Database,
                    &error)
                : hs_compile_multi(texts.data(), Patterns.Flags.data(), Patterns.Ids.data(),
                    unsigned(texts.size()), HS_MODE_BLOCK, nullptr, &database->Database, &error);
            if (compiled == HS_SUCCESS) {
                if (hs_alloc_scratch(database->Database, &database->Scratch) != HS_SUCCESS) {
                    Log(QStringLiteral("Block list: no memory for the matcher's scratch space"));
                    return nullptr;
                }
                return database;
            }
            const int failed = error->expression;
            const QString message = QString::fromUtf8(error->message);
            hs_free_compile_error(error);
            if (failed < 0 || size_t(failed) >= Patterns.Texts.size()) {
                Log(QStringLiteral("Block list cannot be compiled: ") + message);
                for (const unsigned id : Patterns.Ids)
                    FProblems.push_back({ int(id), message });
                return nullptr;
            }
            FProblems.push_back({ int(Patterns.Ids[size_t(failed)]), message });
            Patterns.Texts.erase(Patterns.Texts.begin() + failed);
            Patterns.Flags.erase(Patterns.Flags.begin() + failed);
            Patterns.Ids.erase(Patterns.Ids.begin() + failed);
        }
        return nullptr;
    };
    FWords = compile(words);
    FExpressions = compile(expressions);
    std::sort(FProblems.begin(), FProblems.end(),
        [](const TBlockEntryProblem& A, const TBlockEntryProblem& B) { return A.Index < B.Index; });
}

bool TBlockMatcher::MatchesInRun(const TPreparedText& Text, int Index, TPreparedText::TRun Run) const
{
    if (Run.End < 0)
        return false;
    // Long runs of "i", "l" and "1" could make the look back try very many splits: past this many
    // steps the candidate counts as a match, since such text is no post for air.
    int budget = 4096;
    if (MatchesEndingAt(Text, Index, Run.End, budget))
        return true;
    // "i" and "l" share a squeezed run: a contains entry may end inside it.
    const std::vector<TStep>& steps = FSteps[size_t(Index)];
    if (FWholeWord[size_t(Index)] || TPreparedText::SqueezedLetter(steps.back().C) != U'I')
        return false;
    for (qsizetype end = Run.End - 1; end > Run.Start; --end)
        if (MatchesEndingAt(Text, Index, end, budget))
            return true;
    return false;
}

bool TBlockMatcher::MatchesEndingAt(const TPreparedText& Text, int Index, qsizetype End, int& Budget) const
{
    const std::vector<TStep>& steps = FSteps[size_t(Index)];
    const bool wholeWord = FWholeWord[size_t(Index)];
    return (!wholeWord || Text.IsBoundary(End))
        && StartsBefore(Text, steps, steps.size(), End, wholeWord, Budget);
}

bool TBlockMatcher::StartsBefore(const TPreparedText& Text, const std::vector<TStep>& Steps, size_t Count,
    qsizetype End, bool WholeWord, int& Budget) const
{
    if (--Budget < 0)
        return true;
    if (Count == 0)
        return !WholeWord || Text.IsBoundary(End);
    const TStep& step = Steps[Count - 1];
    qsizetype start = End;
    if (!step.Run) {
        const char32_t c = PointBefore(Text.Match(), End, start);
        return c && Accepts(step.C, c) && StartsBefore(Text, Steps, Count - 1, start, WholeWord, Budget);
    }
    // The run takes as many as it can, then gives back one at a time down to its least.
    std::vector<qsizetype> starts;
    for (qsizetype at = End; Budget > 0;) {
        const char32_t c = PointBefore(Text.Match(), at, start);
        if (!c || !Accepts(step.C, c))
            break;
        starts.push_back(start);
        at = start;
        --Budget;
    }
    for (size_t taken = starts.size(); taken >= size_t(step.Min) && taken > 0; --taken)
        if (StartsBefore(Text, Steps, Count - 1, starts[taken - 1], WholeWord, Budget))
            return true;
    return Budget < 0;
}

int TBlockMatcher::Match(const TPreparedText& Text) const
{
    TScanContext scan { this, &Text };
    if (FWords) {
        hs_scan(FWords->Database, Text.Squeezed().constData(), unsigned(Text.Squeezed().size()), 0,
            FWords->Scratch, OnWordMatch, &scan);
        if (scan.Found >= 0)
            return scan.Found;
    }
    if (FExpressions) {
        hs_scan(FExpressions->Database, Text.BaseUtf8().constData(), unsigned(Text.BaseUtf8().size()), 0,
            FExpressions->Scratch, OnExpressionMatch, &scan);
        if (scan.Found >= 0)
            return scan.Found;
    }
    return ScanFallbacks(Text);
}

bool TBlockMatcher::ExpressionMatches(const TPreparedText& Text, int Index) const
{
    return FExpressionChecks[size_t(Index)].match(Text.Base()).hasMatch();
}

int TBlockMatcher::ScanFallbacks(const TPreparedText& Text) const
{
    for (const int index : FFallbacks)
        if (ExpressionMatches(Text, index))
            return index;
    return -1;
}

int TBlockMatcher::Match(const std::vector<TPreparedText>& Variants) const
{
    for (const TPreparedText& variant : Variants) {
        const int found = Match(variant);
        if (found >= 0)
            return found;
    }
    return -1;
}

int TBlockMatcher::Match(const QString& Text) const
{
    if (FEntries.empty())
        return -1;
    return Match(TPreparedText::Variants(FNormaliser, Text));
}
