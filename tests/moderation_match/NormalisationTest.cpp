// The forms posts and entries are brought to, step by step. "1" in an expected match form is written
// "{1}": the stand-in for a "1" that reads as "i" or "l".
#include "moderation/match/TMatchNormaliser.h"
#include "moderation/match/TPreparedText.h"

#include <gtest/gtest.h>

namespace {

// The strings are read up to their terminating zero, so a row can't hold U+0000 inside Text or
// Expected.
struct TFormCase {
    const char* Why;
    const char16_t* Text;
    const char16_t* Expected;
};

QString Shown(QString Text)
{
    return Text.replace(QChar(chIOrL), QStringLiteral("{1}"));
}

class Normalisation : public ::testing::Test {
protected:
    TMatchNormaliser FNormaliser;
};

TEST_F(Normalisation, BaseFormFoldsCompatibilityCaseApostrophesSpacesAndRemovesInvisibles)
{
    // An invisible character goes without leaving a gap, while a run of white space becomes one
    // space and vanishes at the ends. Accents are stripped, yet Hangul must come out composed
    // again, since the decomposition that frees the accents also splits its syllables.
    const TFormCase cases[] = {
        { "plain ASCII folds case", u"Hello WORLD", u"hello world" },
        { "full case folding", u"STRASSE Straße", u"strasse strasse" },
        { "fullwidth forms", u"ＢＡＤ ｗｏｒｄ", u"bad word" },
        { "mathematical bold and script", u"𝐛𝐚𝐝 𝓌𝑜𝓇𝒹", u"bad word" },
        { "ligatures", u"ﬁne", u"fine" },
        { "typographic apostrophes", u"don’t it‘s youʼre", u"don't it's you're" },
        { "white space runs, tabs and no-break spaces", u"  a \t\n b\u00A0\u2003c  ", u"a b c" },
        { "zero-width space, joiners, soft hyphen", u"ba\u200Bd\u200Cw\u200Do\u00ADrd", u"badword" },
        { "direction marks and overrides", u"\u200Ebad\u200F \u202Aword\u202C\u2066x\u2069", u"bad wordx" },
        { "invisible fillers", u"b\u115Fa\u1160d\u3164w\uFFA0ord", u"badword" },
        { "Arabic tatweel", u"\u0643\u0640\u0640\u0644\u0628", u"\u0643\u0644\u0628" },
        { "accents", u"Crème Brûlée NAÏVE", u"creme brulee naive" },
        { "strike-through and underline marks", u"b\u0336a\u0336d\u0336 w\u0332ord", u"bad word" },
        { "Hangul survives decomposition", u"강간", u"강간" },
        { "empty", u"", u"" },
    };
    for (const TFormCase& c : cases)
        EXPECT_EQ(FNormaliser.BaseForm(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Expected)) << c.Why;
}

TEST_F(Normalisation, MatchFormReadsStandInsMentionsSpacedLettersAndLookAlikes)
{
    // The rows pin down the limits of each reading. "h3ll0" has letters, so its digits change,
    // while "2024" stays. Three single letters are joined, as in "b a d", but the two in "a b cat"
    // keep their gap. Look-alikes in a mixed word turn Latin; the wholly Cyrillic word turns in a
    // Latin post because all its letters have Latin twins, and stays in a Russian sentence.
    const TFormCase cases[] = {
        { "digits and symbols inside words", u"h3ll0 w0r7d $h4me b@d", u"hello wortd shame bad" },
        { "1 reads as i or l", u"k1ll sh1t", u"k{1}ll sh{1}t" },
        { "no stand-ins in a token without letters", u"2024 $5 100%", u"2024 $5 100%" },
        { "a mention at the start is a separator", u"@mallory hi", u"mallory hi" },
        { "a mention after punctuation", u"cc:@mallory (@eve)", u"cc: mallory ( eve)" },
        { "a hashtag", u"#badword #1", u"badword 1" },
        { "an @ inside a word is a stand-in", u"a$$h0le f@ce", u"asshole face" },
        { "spaced-out letters", u"b.a.d or b-a-d or b_a_d or b*a*d or b a d",
            u"bad or bad or bad or bad or bad" },
        { "spaced-out letters run on across spaces", u"b.a.d w o r d", u"badword" },
        { "two single letters stay apart", u"a b cat", u"a b cat" },
        { "stand-ins before joining", u"b.4.d", u"bad" },
        { "Cyrillic look-alikes in a Latin word", u"р\u0430yр\u0430l", u"paypal" },
        { "Greek and Cherokee look-alikes in a Latin word", u"c\u03BFol \u13AAss", u"cool ass" },
        { "a wholly Cyrillic look-alike word in a Latin post", u"you are a \u0441\u043E\u0440",
            u"you are a cop" },
        { "a Russian sentence keeps its words", u"\u0432 \u0434\u043E\u043C\u0435 \u0441\u043E\u0440",
            u"\u0432 \u0434\u043E\u043C\u0435 \u0441\u043E\u0440" },
        { "a Cyrillic word with letters that look like none stays",
            u"hello \u043F\u0440\u0438\u0432\u0435\u0442", u"hello \u043F\u0440\u0438\u0432\u0435\u0442" },
        { "a Hebrew word in an English post stays", u"this is \u05E9\u05DC\u05D5\u05DD",
            u"this is \u05E9\u05DC\u05D5\u05DD" },
        { "Han and Kana are one script", u"ばか馬鹿", u"ばか馬鹿" },
        { "emoji are left alone", u"goal 🔥⚽", u"goal 🔥⚽" },
    };
    for (const TFormCase& c : cases)
        EXPECT_EQ(Shown(FNormaliser.MatchForm(FNormaliser.BaseForm(QString::fromUtf16(c.Text)))),
            QString::fromUtf16(c.Expected))
            << c.Why;
}

TEST_F(Normalisation, DisplayOrderUndoesDirectionOverrides)
{
    // U+202E makes the text after it run right to left until U+202C, so a reader sees "badword"
    // where the string stores "drowdab".
    const QString reversed = QString::fromUtf16(u"\u202Edrowdab\u202C is here");
    EXPECT_TRUE(TMatchNormaliser::HasDirectionOverride(reversed));
    EXPECT_FALSE(TMatchNormaliser::HasDirectionOverride(QStringLiteral("badword")));
    EXPECT_EQ(TMatchNormaliser::DisplayOrder(reversed), QStringLiteral("badword is here"));
    // Text with an override yields two variants, and the second is matched in display order.
    const std::vector<TPreparedText> variants = TPreparedText::Variants(FNormaliser, reversed);
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[1].Match(), QStringLiteral("badword is here"));
}

TEST_F(Normalisation, WordBoundariesFollowTheUnicodeWordRules)
{
    // Offsets count characters of the match form, with the end exclusive: "don't" is 0 to 5,
    // "class" 6 to 11, "k1ll" 12 to 16 and "ok" 18 to 20, which is also the end of the text.
    const TPreparedText text(FNormaliser, QStringLiteral("don't class k1ll, ok"));
    ASSERT_EQ(Shown(text.Match()), QStringLiteral("don't class k{1}ll, ok"));
    EXPECT_TRUE(text.IsWholeWord(0, 5)) << "\"don't\" is one word";
    EXPECT_FALSE(text.IsWholeWord(0, 3));
    EXPECT_FALSE(text.IsWholeWord(8, 11)) << "\"ass\" inside \"class\"";
    EXPECT_TRUE(text.IsWholeWord(12, 16)) << "the stand-in is a letter to the word rules";
    EXPECT_FALSE(text.IsBoundary(13));
    EXPECT_TRUE(text.IsWholeWord(18, 20));
    // Offsets -1 and 21 lie outside the text and give false, whereas 20 had to count as a boundary
    // for "ok" to be a whole word.
    EXPECT_FALSE(text.IsBoundary(-1));
    EXPECT_FALSE(text.IsBoundary(21));
}

} // namespace
