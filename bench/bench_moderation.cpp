// The block list matcher: 2,000 entries (words and phrases of the shipped word lists, contains
// entries, 50 regular expressions) over 10,000 posts of the mix a live show's feeds bring, each post's
// text, name and screen name brought to the match forms and matched. Beside it, in the same run, the
// same work with one QRegularExpression per entry, and RE2's set matcher scanning alone (a lower
// bound for it: it would still have to find where each word matched). One core, one thread.
#include "moderation/match/TBlockMatcher.h"
#include "moderation/match/TMatchNormaliser.h"
#include "moderation/match/TPreparedText.h"
#include "moderation/match/TWordLists.h"

#include <benchmark/benchmark.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <random>

namespace {

constexpr int EntryCount = 2000;
constexpr int ExpressionCount = 50;
constexpr int PostCount = 10000;

struct TPost {
    QString Text;
    QString Name;
    QString ScreenName;
};

const QStringList& Vocabulary()
{
    static const QStringList words = QStringLiteral(
        "the a and to of in is it you that for on with this was what great game tonight goal team "
        "watching love so just can not be at my are have all we they from your like one out about "
        "get when up more time now who show live best world cup final match play player fans crowd "
        "weather rain sun news vote election city council music band stage song concert night "
        "morning coffee friends family happy birthday thanks everyone amazing wow really big small "
        "new old first last win lose draw score half minute referee penalty corner keeper striker "
        "coach season league table points home away travel train bus delay station airport flight "
        "class assistant grass passage classic cockpit scunthorpe analysis therapist document")
                                         .split(QLatin1Char(' '));
    return words;
}

const QStringList& Accented()
{
    static const QStringList words = QStringLiteral(
        "café naïve résumé jalapeño façade über straße mañana señor crème déjà vú élan piñata")
                                         .split(QLatin1Char(' '));
    return words;
}

const QStringList& Foreign()
{
    static const QStringList texts = {
        QStringLiteral("Привет всем, отличный матч сегодня вечером"),
        QStringLiteral("今日の試合は最高でした！ありがとう"),
        QStringLiteral("¡Qué partido tan increíble esta noche, vamos!"),
        QStringLiteral("Das Spiel heute Abend war großartig"),
        QStringLiteral("مباراة رائعة الليلة"),
        QStringLiteral("오늘 경기 정말 대단했어요"),
    };
    return texts;
}

const QStringList& Emoji()
{
    static const QStringList marks
        = { QStringLiteral("😀"), QStringLiteral("🔥"), QStringLiteral("⚽"), QStringLiteral("👏🏽"),
              QStringLiteral("❤️"), QStringLiteral("🎉"), QStringLiteral("👨‍👩‍👧") };
    return marks;
}

// A blocked word as people hide it: stand-ins, spacing, look-alikes, repeats, invisible characters.
QString Disguised(const QString& Word, std::mt19937& Random)
{
    QString out = Word;
    switch (Random() % 5) {
    case 0:
        out.replace(QLatin1Char('o'), QLatin1Char('0')).replace(QLatin1Char('e'), QLatin1Char('3'));
        out.replace(QLatin1Char('a'), QLatin1Char('@')).replace(QLatin1Char('s'), QLatin1Char('$'));
        break;
    case 1:
        out = out.split(QString()).join(QLatin1Char('.')).mid(1).chopped(1);
        break;
    case 2:
        out.replace(QLatin1Char('a'), QChar(0x0430)).replace(QLatin1Char('o'), QChar(0x043E));
        break;
    case 3:
        if (!out.isEmpty())
            out.insert(1, QString(4, out[1 < out.size() ? 1 : 0]));
        break;
    default:
        out.insert(out.size() / 2, QChar(0x200B));
        break;
    }
    return out;
}

std::vector<TBlockEntry> Entries()
{
    std::vector<TBlockEntry> entries;
    const QDir folder(QStringLiteral(GV_WORDLIST_DIR));
    for (const TWordListLanguage& language : WordListLanguages(folder.path()))
        for (TBlockEntry& entry : ReadWordList(language.Path))
            if (entry.Kind != bekRegex && int(entries.size()) < EntryCount - ExpressionCount)
                entries.push_back(entry);
    // Fill up with made-up words and phrases and every tenth one as "contains".
    std::mt19937 random(7);
    const char* syllables[] = { "ka", "zu", "rim", "bol", "tex", "vor", "qui", "lan", "dro", "fep" };
    while (int(entries.size()) < EntryCount - ExpressionCount) {
        QString word;
        for (int i = 0; i < 3; ++i)
            word += QLatin1String(syllables[random() % 10]);
        if (entries.size() % 7 == 0)
            word += QLatin1Char(' ') + QLatin1String(syllables[random() % 10]) + QStringLiteral("ber");
        entries.push_back({ word, entries.size() % 10 == 0 ? bekContains : bekWord });
    }
    for (int i = 0; i < ExpressionCount; ++i)
        entries.push_back({ QStringLiteral("\\b%1[0-9]{2,}%2\\b|(?:%3){2}x+")
                                .arg(QLatin1String(syllables[i % 10]), QLatin1String(syllables[(i + 3) % 10]),
                                    QLatin1String(syllables[(i * 7) % 10])),
            bekRegex });
    return entries;
}

std::vector<TPost> Posts(const std::vector<TBlockEntry>& Blocked)
{
    std::mt19937 random(11);
    std::vector<TPost> posts;
    const QStringList& words = Vocabulary();
    for (int i = 0; i < PostCount; ++i) {
        TPost post;
        QStringList parts;
        if (random() % 10 < 3)
            parts << QStringLiteral("@fan%1").arg(random() % 5000);
        if (random() % 20 == 0) {
            parts << Foreign()[random() % Foreign().size()];
        } else {
            const int length = 8 + int(random() % 22);
            for (int w = 0; w < length; ++w)
                parts << words[random() % words.size()];
        }
        if (random() % 10 == 0)
            parts << Accented()[random() % Accented().size()];
        if (random() % 10 < 4)
            parts << QStringLiteral("#") + words[random() % words.size()] + QStringLiteral("Live");
        if (random() % 10 < 2)
            parts << QStringLiteral("https://example.org/p/%1").arg(random());
        if (random() % 4 == 0)
            parts << Emoji()[random() % Emoji().size()];
        // One post in fifty says a blocked word, half of them disguised.
        if (random() % 50 == 0) {
            const QString& word = Blocked[random() % 400].Text;
            parts.insert(int(random() % parts.size()), random() % 2 ? word : Disguised(word, random));
        }
        parts[0][0] = parts[0][0].toUpper();
        post.Text = parts.join(QLatin1Char(' '));
        post.Name
            = QStringLiteral("%1 %2").arg(words[random() % words.size()], words[random() % words.size()]);
        if (random() % 8 == 0)
            post.Name += QStringLiteral(" ✨");
        post.ScreenName = QStringLiteral("@user_%1").arg(random() % 100000);
        posts.push_back(post);
    }
    return posts;
}

struct TWorkload {
    TMatchNormaliser Normaliser;
    std::vector<TBlockEntry> Blocked = Entries();
    std::vector<TPost> Shown = Posts(Blocked);
};

TWorkload& Workload()
{
    static TWorkload workload;
    return workload;
}

void ReportPosts(benchmark::State& State, int64_t Posts, int64_t Hits)
{
    State.counters["posts_per_s"] = benchmark::Counter(double(Posts), benchmark::Counter::kIsRate);
    // Seconds per (post / 1e9): nanoseconds per post.
    State.counters["ns_per_post"]
        = benchmark::Counter(double(Posts) / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["blocked_share"] = double(Hits) / double(Posts);
}

void BM_BlockListMatcher(benchmark::State& State)
{
    TWorkload& work = Workload();
    TBlockMatcher matcher(work.Normaliser);
    matcher.SetEntries(work.Blocked);
    int64_t posts = 0;
    int64_t hits = 0;
    for (auto _ : State) {
        for (const TPost& post : work.Shown) {
            const bool blocked = matcher.Match(post.Text) >= 0 || matcher.Match(post.Name) >= 0
                || matcher.Match(post.ScreenName) >= 0;
            hits += blocked;
        }
        posts += PostCount;
    }
    ReportPosts(State, posts, hits);
    State.counters["problems"] = double(matcher.Problems().size());
}
BENCHMARK(BM_BlockListMatcher)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The loop the matcher replaces: the same forms, one compiled QRegularExpression per entry.
class TRegexLoop {
public:
    explicit TRegexLoop(const std::vector<TBlockEntry>& Entries, TMatchNormaliser& Normaliser)
    {
        for (const TBlockEntry& entry : Entries) {
            if (entry.Kind == bekRegex) {
                FExpressions.push_back({ QRegularExpression(entry.Text,
                                             QRegularExpression::UseUnicodePropertiesOption
                                                 | QRegularExpression::CaseInsensitiveOption),
                    false, true });
                continue;
            }
            const QString form = Normaliser.MatchForm(Normaliser.BaseForm(entry.Text));
            FExpressions.push_back({ QRegularExpression(TBlockMatcher::PatternOf(form)),
                TBlockMatcher::IsWholeWordForm(entry.Kind, form), false });
        }
        for (TEntry& entry : FExpressions)
            entry.Expression.optimize();
    }

    bool Matches(const TPreparedText& Text) const
    {
        for (const TEntry& entry : FExpressions) {
            const QString& form = entry.OnBase ? Text.Base() : Text.Match();
            if (!entry.WholeWord) {
                if (entry.Expression.match(form).hasMatch())
                    return true;
                continue;
            }
            auto found = entry.Expression.globalMatch(form);
            while (found.hasNext()) {
                const QRegularExpressionMatch match = found.next();
                if (Text.IsWholeWord(match.capturedStart(), match.capturedEnd()))
                    return true;
            }
        }
        return false;
    }

private:
    struct TEntry {
        QRegularExpression Expression;
        bool WholeWord;
        bool OnBase;
    };
    std::vector<TEntry> FExpressions;
};

// A tenth of the posts, so that one iteration stays within seconds; the rate is per post all the same.
void BM_BlockListRegexLoop(benchmark::State& State)
{
    TWorkload& work = Workload();
    const TRegexLoop loop(work.Blocked, work.Normaliser);
    int64_t posts = 0;
    int64_t hits = 0;
    for (auto _ : State) {
        for (int i = 0; i < PostCount; i += 10) {
            const TPost& post = work.Shown[size_t(i)];
            bool blocked = false;
            for (const QString* field : { &post.Text, &post.Name, &post.ScreenName })
                for (const TPreparedText& variant : TPreparedText::Variants(work.Normaliser, *field))
                    blocked = blocked || loop.Matches(variant);
            hits += blocked;
        }
        posts += PostCount / 10;
    }
    ReportPosts(State, posts, hits);
}
BENCHMARK(BM_BlockListRegexLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// RE2's set over the same patterns, scanning the match forms already made: it only says which
// patterns matched somewhere, so a real filter would still scan again for word boundaries.
void BM_BlockListRe2SetScanOnly(benchmark::State& State)
{
    TWorkload& work = Workload();
    RE2::Options options;
    options.set_log_errors(false);
    RE2::Set set(options, RE2::UNANCHORED);
    for (const TBlockEntry& entry : work.Blocked)
        if (entry.Kind != bekRegex) {
            const QString form = work.Normaliser.MatchForm(work.Normaliser.BaseForm(entry.Text));
            set.Add(TBlockMatcher::PatternOf(form).toStdString(), nullptr);
        }
    set.Compile();
    std::vector<QByteArray> forms;
    for (const TPost& post : work.Shown)
        for (const QString* field : { &post.Text, &post.Name, &post.ScreenName })
            forms.push_back(TPreparedText(work.Normaliser, *field).Match().toUtf8());
    int64_t posts = 0;
    int64_t hits = 0;
    for (auto _ : State) {
        for (size_t i = 0; i < forms.size(); i += 3) {
            bool blocked = false;
            for (size_t f = i; f < i + 3; ++f)
                blocked = blocked || set.Match(forms[f].toStdString(), nullptr);
            hits += blocked;
        }
        posts += PostCount;
    }
    ReportPosts(State, posts, hits);
}
BENCHMARK(BM_BlockListRe2SetScanOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
