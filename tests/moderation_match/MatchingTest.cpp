// Block list matching: the entry a text matches, or none, over every way people hide a word.
#include "moderation/match/TBlockListText.h"
#include "moderation/match/TBlockMatcher.h"
#include "moderation/match/TMatchNormaliser.h"
#include "moderation/match/TWordLists.h"
#include "tests/support/TempAppFolder.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Puts entries and texts through TMatchNormaliser and TBlockMatcher and checks the index of the
// entry found, or -1 for none. Rows of the case tables go through Matching::Matches(), which
// builds a new matcher for each, so no row depends on another. Other tests give one matcher
// several entries to check indices and unusable entries, or compare it with a regular expression
// made from the same entry. The block list and word list tests cover the step before that, from
// lines of text to the entries a matcher takes.
struct TMatchCase {
    const char* Why;
    const char16_t* Entry;
    TBlockEntryKind Kind;
    const char16_t* Text;
    bool Matches;
};

class Matching : public ::testing::Test {
protected:
    // The row's entry is the only one, so a hit is index 0 and a miss is -1. An entry that cannot
    // be used would never match and could pass for a correct "no match", so the problems are
    // checked first.
    bool Matches(const TMatchCase& Case)
    {
        TBlockMatcher matcher(FNormaliser);
        matcher.SetEntries({ { QString::fromUtf16(Case.Entry), Case.Kind } });
        EXPECT_TRUE(matcher.Problems().empty()) << Case.Why;
        return matcher.Match(QString::fromUtf16(Case.Text)) == 0;
    }

    // Kept in the fixture so that it outlives every matcher a test builds on it.
    TMatchNormaliser FNormaliser;
};

TEST_F(Matching, WordsAndPhrasesMatchHoweverTheyAreHidden)
{
    // Many rows stand on either side of a rule. A 1 reads as i or l, even both in one word: 1d1ot1
    // is idiotl with two 1s as i and the last as l. A token of digits alone is left as a number,
    // so 1010 is not lolo. Letters may be repeated but not left out: asss holds the two s of ass,
    // as does not. Cyrillic letters that look like cop count as cop in an English post, but not in
    // a Russian sentence.
    const TMatchCase cases[] = {
        { "plain word", u"badword", bekWord, u"what a badword!", true },
        { "letter case", u"BadWord", bekWord, u"BADWORD", true },
        { "Cyrillic look-alikes inside a Latin word", u"badword", bekWord, u"b\u0430dw\u043Erd", true },
        { "Greek look-alike inside a Latin word", u"cool", bekWord, u"c\u03BFol", true },
        { "a wholly Cyrillic word in a Russian sentence", u"cop", bekWord,
            u"\u0432 \u0434\u043E\u043C\u0435 \u0441\u043E\u0440", false },
        { "a wholly Cyrillic look-alike word in an English post", u"cop", bekWord,
            u"you are a \u0441\u043E\u0440", true },
        { "a Russian entry matches Russian text", u"\u0434\u043E\u043C", bekWord,
            u"\u0432 \u0434\u043E\u043C\u0435 \u0434\u043E\u043C", true },
        { "a Hebrew entry in an English post", u"\u05E9\u05DC\u05D5\u05DD", bekWord,
            u"say \u05E9\u05DC\u05D5\u05DD now", true },
        { "fullwidth", u"badword", bekWord, u"ＢＡＤＷＯＲＤ", true },
        { "mathematical letters", u"badword", bekWord, u"𝐛𝐚𝐝𝐰𝐨𝐫𝐝", true },
        { "zero-width space inside", u"badword", bekWord, u"bad\u200Bword", true },
        { "soft hyphen inside", u"badword", bekWord, u"bad\u00ADword", true },
        { "invisible filler inside", u"badword", bekWord, u"bad\u3164word", true },
        { "accents", u"badword", bekWord, u"bädwörd", true },
        { "accented entry, plain text", u"crème", bekWord, u"creme", true },
        { "strike-through", u"badword", bekWord, u"b\u0336a\u0336d\u0336word", true },
        { "stand-in digits", u"badword", bekWord, u"b4dw0rd", true },
        { "stand-in symbols", u"ass", bekWord, u"a$$", true },
        { "1 as i", u"shit", bekWord, u"sh1t", true },
        { "1 as l", u"kill", bekWord, u"ki11", true },
        { "1 as i and as l in one word", u"idiotl", bekWord, u"1d1ot1", true },
        { "1 in the entry", u"k1ll", bekWord, u"kill", true },
        { "no stand-ins in a number", u"lolo", bekWord, u"call 1010", false },
        { "mention", u"mallory", bekWord, u"@mallory", true },
        { "mention after punctuation", u"mallory", bekWord, u"cc:@mallory", true },
        { "hashtag", u"badword", bekWord, u"#badword", true },
        { "spaced-out letters", u"bad", bekWord, u"b.a.d", true },
        { "spaced-out letters with spaces", u"bad", bekWord, u"so b a d", true },
        { "repeated letters", u"badword", bekWord, u"baaadwoooord", true },
        { "more of a doubled letter", u"ass", bekWord, u"asss", true },
        { "fewer than the entry's doubled letter", u"ass", bekWord, u"as", false },
        { "whole word: not inside another word", u"ass", bekWord, u"class assistant", false },
        { "contains: inside another word", u"ass", bekContains, u"class", true },
        { "contains: still needs the doubled letter", u"ass", bekContains, u"canvas", false },
        { "apostrophe in entry and text", u"don't", bekWord, u"I don’t care", true },
        { "a word with an apostrophe is one word", u"don", bekWord, u"don't", false },
        { "phrase", u"bad word", bekWord, u"a  Bad\tWORD here", true },
        { "phrase words must follow each other", u"bad word", bekWord, u"bad other word", false },
        { "text without spaces: Chinese", u"笨蛋", bekWord, u"你是笨蛋吗", true },
        { "text without spaces: Japanese", u"ばか", bekWord, u"おまえはばかだ", true },
        { "text without spaces: Thai", u"กระดอ", bekWord, u"ไม่กระดอนะ", true },
        { "direction override reversing the letters", u"badword", bekWord, u"\u202Edrowdab\u202C", true },
        { "no match", u"badword", bekWord, u"a lovely evening", false },
    };
    for (const TMatchCase& c : cases)
        EXPECT_EQ(Matches(c), c.Matches) << c.Why;
}

TEST_F(Matching, RegularExpressionsReadTheBaseFormWithUnicodeProperties)
{
    // Expressions see the base form, in which accents and invisible characters are gone but digits
    // stay digits. So h3ll0 is not hello, and an expression that wants to catch sp4m has to name
    // the 4 itself. Repeats are kept as well: (\w)\1{3} needs a letter and three more of it, just
    // the four of zzzz. Cyrillic letters stay Cyrillic, or the property row would find nothing.
    const TMatchCase cases[] = {
        { "word boundaries", u"\\bsp[a4]m\\b", bekRegex, u"SP4M here", true },
        { "word boundaries keep inside words out", u"\\bspam\\b", bekRegex, u"myspamfilter", false },
        { "accents and invisibles are gone", u"^creme\\b", bekRegex, u"Cr\u00E8\u200Bme", true },
        { "no stand-ins for expressions", u"hello", bekRegex, u"h3ll0", false },
        { "Unicode properties", u"\\p{Cyrillic}{3}", bekRegex, u"hi \u0434\u043E\u043C", true },
        { "back-references", u"(\\w)\\1{3}", bekRegex, u"zzzz", true },
        { "look-behind", u"(?<=buy )now", bekRegex, u"Buy now", true },
        { "letter case ignored", u"BAD", bekRegex, u"bad", true },
    };
    for (const TMatchCase& c : cases)
        EXPECT_EQ(Matches(c), c.Matches) << c.Why;
}

TEST_F(Matching, AnUnusableEntryIsReportedAndTheOthersStillWork)
{
    TBlockMatcher matcher(FNormaliser);
    // Entries 0 to 2 are unusable: one does not compile, one matches the empty string and one is a
    // lone zero-width space. Entries 3 and 4 are good and stand behind them, so the test sees
    // whether they keep their places.
    matcher.SetEntries({ { QStringLiteral("bad("), bekRegex }, { QStringLiteral("x*"), bekRegex },
        { QStringLiteral("\u200B"), bekWord }, { QStringLiteral("badword"), bekWord },
        { QStringLiteral("\\bspam\\b"), bekRegex } });
    ASSERT_EQ(matcher.Problems().size(), 3u);
    EXPECT_EQ(matcher.Problems()[0].Index, 0);
    EXPECT_TRUE(matcher.Problems()[0].Message.contains(QLatin1String("missing closing parenthesis")))
        << matcher.Problems()[0].Message.toStdString();
    EXPECT_EQ(matcher.Problems()[1].Index, 1) << "matches empty text, so everything";
    EXPECT_EQ(matcher.Problems()[2].Index, 2) << "nothing left once normalised";
    // The answer is the place in the list given to SetEntries(), not a place among the usable
    // entries, so that a caller can find the entry again.
    EXPECT_EQ(matcher.Match(QStringLiteral("a badword")), 3);
    EXPECT_EQ(matcher.Match(QStringLiteral("no spam")), 4);
    // The text is exactly that of the broken expression, which is not tried as a plain word
    // instead.
    EXPECT_EQ(matcher.Match(QStringLiteral("bad(")), -1);
    EXPECT_EQ(matcher.Match(QString()), -1);
}

TEST_F(Matching, TheMatcherAgreesWithOneRegularExpressionPerEntry)
{
    // The equivalent expression of each entry, searched over the match form, must find what the
    // literal search and its checks find.
    const QStringList entries { QStringLiteral("ass"), QStringLiteral("kill"), QStringLiteral("bad word"),
        QStringLiteral("il"), QStringLiteral("lol") };
    // The texts press on the two loose points of matching, a 1 that may be i or l and runs of one
    // letter. ki1l can be kill and 1l can be il; asss has one s more than ass, and as has one too
    // few.
    const QStringList texts { QStringLiteral("asss"), QStringLiteral("as"), QStringLiteral("ki1l"),
        QStringLiteral("1l"), QStringLiteral("l1l"), QStringLiteral("bad  w0rd"), QStringLiteral("classy"),
        QStringLiteral("1ll"), QStringLiteral("lolol") };
    for (const QString& entry : entries) {
        for (const TBlockEntryKind kind : { bekWord, bekContains }) {
            TBlockMatcher matcher(FNormaliser);
            matcher.SetEntries({ { entry, kind } });
            // The expression is searched over the match form of the text, so it has to be built
            // from the match form of the entry.
            const QString form = FNormaliser.MatchForm(FNormaliser.BaseForm(entry));
            const QRegularExpression expression(TBlockMatcher::PatternOf(form));
            ASSERT_TRUE(expression.isValid()) << expression.pattern().toStdString();
            for (const QString& text : texts) {
                // Prepared once and used by both sides, so a difference can only come from the
                // matching.
                const TPreparedText prepared(FNormaliser, text);
                bool expected = false;
                // The expression knows nothing of word borders, so for bekWord each find is
                // checked with IsWholeWord(), and the search goes on until one passes. For classy
                // the find is ass inside the word: enough for bekContains, but not for bekWord.
                for (auto found = expression.globalMatch(prepared.Match()); found.hasNext() && !expected;) {
                    const QRegularExpressionMatch match = found.next();
                    expected = kind == bekContains
                        || prepared.IsWholeWord(match.capturedStart(), match.capturedEnd());
                }
                EXPECT_EQ(matcher.Match(prepared) == 0, expected)
                    << entry.toStdString() << (kind == bekWord ? " (word) in " : " (contains) in ")
                    << text.toStdString();
            }
        }
    }
}

TEST(BlockListText, LinesReadAsEntriesOfEachKindAndBack)
{
    const QString text
        = QStringLiteral("# a note\n\nbadword\n  bad word  \ncontains: ass\nREGEX: \\bsp(a|4)m\\b \n"
                         "regex:x y\ncontains:\n");
    const std::vector<TBlockEntry> entries = ParseBlockList(text);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].Text, QStringLiteral("badword"));
    EXPECT_EQ(entries[0].Line, 3);
    EXPECT_EQ(entries[1].Text, QStringLiteral("bad word"));
    EXPECT_EQ(entries[2].Kind, bekContains);
    EXPECT_EQ(entries[2].Text, QStringLiteral("ass"));
    EXPECT_EQ(entries[3].Kind, bekRegex);
    EXPECT_EQ(entries[3].Text, QStringLiteral("\\bsp(a|4)m\\b"));
    EXPECT_EQ(entries[4].Text, QStringLiteral("x y"));
    EXPECT_EQ(entries[4].Line, 7);
    // Line is not compared after the round trip, because BlockListText() gets only the entries and
    // not the note or empty line between them.
    const std::vector<TBlockEntry> again = ParseBlockList(BlockListText(entries));
    // Must stop the test on failure, since the loop indexes again by the size of entries.
    ASSERT_EQ(again.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(again[i].Text, entries[i].Text);
        EXPECT_EQ(again[i].Kind, entries[i].Kind);
    }
}

TEST(WordLists, LanguagesAreNamedByTheirFirstLineAndReadAsBlockLists)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("de.txt"), "# German\narsch\n"));
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("xx.txt"), "no name line\n"));
    // Begins as a named list does, but its .md ending keeps it out of the two languages expected
    // below.
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("notes.md"), "# not a list\n"));
    const std::vector<TWordListLanguage> languages = WordListLanguages(folder.Path());
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0].Name, QStringLiteral("German"));
    EXPECT_EQ(languages[0].Code, QStringLiteral("de"));
    EXPECT_EQ(languages[1].Name, QStringLiteral("xx")) << "no name: the code";
    const std::vector<TBlockEntry> entries = ReadWordList(languages[0].Path);
    // The name line also reads as a note, so it does not become an entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Text, QStringLiteral("arsch"));
    // A missing file, like the missing folder in the next check, gives an empty result.
    EXPECT_TRUE(ReadWordList(folder.FilePath(QStringLiteral("missing.txt"))).empty());
    EXPECT_TRUE(WordListLanguages(folder.FilePath(QStringLiteral("nowhere"))).empty());
}

TEST(WordLists, TheShippedListsCompileWithoutProblems)
{
    TMatchNormaliser normaliser;
    std::vector<TBlockEntry> all;
    // The macro has to expand to a string literal, since QStringLiteral takes nothing else.
    for (const TWordListLanguage& language : WordListLanguages(QStringLiteral(GV_WORDLIST_DIR)))
        for (const TBlockEntry& entry : ReadWordList(language.Path))
            all.push_back(entry);
    // Without this bound a wrong folder would go unnoticed: it gives no languages, so no entries
    // and no problems either.
    ASSERT_GT(all.size(), 2000u);
    TBlockMatcher matcher(normaliser);
    matcher.SetEntries(all);
    // The whole vector was handed over in this order, so a problem's Index finds its entry in all.
    for (const TBlockEntryProblem& problem : matcher.Problems())
        ADD_FAILURE() << all[size_t(problem.Index)].Text.toStdString() << ": "
                      << problem.Message.toStdString();
    // The lists are loaded together, so the test asks only that some entry is found, not which
    // one.
    EXPECT_EQ(matcher.Match(QStringLiteral("what an a$$h0le")) >= 0, true);
    // Classic, passage and grass each hold a listed word inside; as parts of longer words they
    // must not be caught by any list.
    EXPECT_EQ(matcher.Match(QStringLiteral("a classic passage about grass")), -1);
}

} // namespace

namespace {

TEST_F(Matching, AHugeRunOfOnesIsDecidedWithoutTryingEverySplit)
{
    // "1" reads as "i" or "l": every split of the run between an "i" part and an "l" part is a way
    // to match; the look back stops trying long before it has tried them all.
    TBlockMatcher matcher(FNormaliser);
    // Only the first entry can be found here, inside the run with 1s read as i, i and l. The
    // second must be a whole word, but the x at each end belongs to the same word, so no part of
    // the run can satisfy it.
    matcher.SetEntries({ { QStringLiteral("iil"), bekContains }, { QStringLiteral("lil"), bekWord } });
    // The x at each end also keeps the text from being a number, in which a 1 would not be read as
    // a letter.
    const QString hostile = QStringLiteral("x") + QString(200000, QLatin1Char('1')) + QStringLiteral("x");
    // There is no time limit in the code: a search through every split would show as a test that
    // hardly comes to an end.
    EXPECT_GE(matcher.Match(hostile), 0);
}

} // namespace
