/*
 * Checks how the engine answers whether a text fits the designed box of a text object, and which
 * characters its fonts cannot draw. Measure() asks the measure of one shared demo engine and
 * returns the filled TgvTextFit, which the tests compare with known boxes of the demo project.
 * Wrapping objects are judged by lines and one-line objects by width. The last test takes a
 * measure from another engine and uses it from four threads at once.
 */
#include "tests/gvengine/EngineTestSupport.h"
#include "tests/support/DemoPosts.h"

#include <QThread>
#include <array>
#include <memory>

using namespace gvenginetest;
using namespace gvtest;

namespace {

// The static engine is made at the first call and stays to the end of the process, so the tests
// using it load the project once.
gvPtr<IgvTextMeasure> DemoMeasure()
{
    static const gvPtr<IgvEngine> engine = CreateEngine();
    return engine->QueryTextMeasure();
}

// A failed call is reported with the scene and object, but the test goes on with the fit as the
// call left it.
TgvTextFit Measure(const char* Scene, const char* Object, const QString& Text)
{
    TgvTextFit fit;
    EXPECT_TRUE(
        DemoMeasure()->MeasureText(QString::fromLatin1(Scene), QString::fromLatin1(Object), Text, fit))
        << Scene << "." << Object;
    return fit;
}

TEST(TextMeasure, FitsAgainstTheDesignedBoxOfEachKindOfObject)
{
    const struct {
        const char* Scene;
        const char* Object;
        QString Text;
        bool Fits;
    } cases[] = {
        { "LowerThird", "text1A", kShortPost, true },
        { "LowerThird", "text1A", kLongPost, false },
        { "FullScreen", "text1A", kShortPost, true },
        { "FullScreen", "text1A", kLongPost, false },
        { "LowerThird", "name1A", QStringLiteral("Alex Morgan"), true },
        { "LowerThird", "name1A", QStringLiteral("Alexandra Konstantinopoulou-Wetherington III"), false },
        { "RollPost", "text1", kLongPost, false },
        // A crawl member's box grows with its text.
        { "CrawlPost", "text1", kLongPost, true },
    };
    for (const auto& c : cases) {
        const TgvTextFit fit = Measure(c.Scene, c.Object, c.Text);
        EXPECT_EQ(fit.Fits, c.Fits) << c.Scene << "." << c.Object << ": " << qPrintable(c.Text);
        // Checked for the texts that do not fit as well: being too long is no reason to report a
        // glyph as missing.
        EXPECT_TRUE(fit.MissingGlyphs.isEmpty());
    }
}

TEST(TextMeasure, ReportsLinesOnWrappingObjectsAndWidthOnOneLineObjects)
{
    const TgvTextFit shortFit = Measure("LowerThird", "text1A", kShortPost);
    const TgvTextFit longFit = Measure("LowerThird", "text1A", kLongPost);
    // The lower third's text box is 138 px high at 29 px type.
    EXPECT_EQ(shortFit.LinesAvailable, 4);
    EXPECT_EQ(shortFit.LinesNeeded, 1);
    // The lines available depend on the box and not on the text. 138 / 29 is about 4.8, so there
    // is no room for a fifth line.
    EXPECT_EQ(longFit.LinesAvailable, 4);
    EXPECT_GT(longFit.LinesNeeded, 4);
    // Wrapping keeps the width within the box, so a text that is too long shows up in the line
    // count alone.
    EXPECT_LE(longFit.WidthNeeded, longFit.WidthAvailable);
    // In pixels of the 1920 x 1080 frame, whatever size is rendered.
    EXPECT_EQ(longFit.Box, QRectF(392, 844, 870, 138));

    const TgvTextFit name
        = Measure("LowerThird", "name1A", QStringLiteral("Alexandra Konstantinopoulou-Wetherington III"));
    // An object with one line reports 0 lines, so a caller has to compare the widths there.
    EXPECT_EQ(name.LinesNeeded, 0);
    EXPECT_EQ(name.WidthAvailable, 690);
    EXPECT_GT(name.WidthNeeded, 690);
    EXPECT_EQ(DemoMeasure()->GetFrameSize(), QSizeF(1920, 1080));
}

TEST(TextMeasure, NamesEachCodePointNoFontDrawsOnceInTextOrder)
{
    // U+1F9D1 (person) and U+1FAE0 (melting face) are in none of the demo's fonts; the accented
    // letter, the curly quote, the joiner and the variation selector are no fault.
    const QString text
        = QStringLiteral("Caf\u00E9 \u201Cgreat\u201D \U0001F9D1\u200D\U0001FAE0\uFE0F \U0001F9D1 ok");
    const TgvTextFit fit = Measure("LowerThird", "text1A", text);
    // U+1F9D1 stands in the text twice and is listed once, at its first place. The list holds
    // whole code points, not the two UTF-16 halves the string stores for each.
    EXPECT_EQ(fit.MissingGlyphs, (QList<char32_t> { 0x1F9D1, 0x1FAE0 }));
    // Fits speaks of size only. A text can fit and still have missing glyphs, so both answers need
    // a look.
    EXPECT_TRUE(fit.Fits);
}

TEST(TextMeasure, AnswersFalseForWhatIsNoTextObjectOfTheProject)
{
    TgvTextFit fit;
    // A marker value: a call that answers false must leave the caller's result untouched.
    fit.LinesNeeded = 7;
    // An unknown scene, an unknown object, two objects that hold no text, and a scene name in the
    // wrong case, since names are matched exactly.
    for (const auto& [scene, object] : { std::pair { "Nowhere", "text1A" }, { "LowerThird", "nothing" },
             { "LowerThird", "avatar1A" }, { "LowerThird", "panel" }, { "lowerthird", "text1A" } })
        EXPECT_FALSE(DemoMeasure()->MeasureText(
            QString::fromLatin1(scene), QString::fromLatin1(object), kShortPost, fit))
            << scene << "." << object;
    EXPECT_EQ(fit.LinesNeeded, 7);
}

TEST(TextMeasure, AnEngineWithoutAProjectHasNoMeasure)
{
    // The engine itself is created and can be called; its measure is null, so callers have to test
    // the pointer.
    EXPECT_FALSE(CreateEngine(QString())->QueryTextMeasure());
}

TEST(TextMeasure, ThreadsMeasuringAtOnceGetTheMainThreadsAnswers)
{
    // The engine pointer is a temporary and gone after this line, so the measure must work without
    // anyone here holding the engine.
    const gvPtr<IgvTextMeasure> measure = CreateEngine()->QueryTextMeasure();
    const QStringList texts { kShortPost, kLongPost, QStringLiteral("Hi \U0001F9D1 there"),
        QStringLiteral("\u00C5ngstr\u00F6m \u2603 \U0001F600") };
    // One vector for each thread, so the threads share nothing they write to and need no lock.
    std::array<std::vector<TgvTextFit>, 4> answers;
    std::vector<std::unique_ptr<QThread>> threads;
    for (auto& answer : answers)
        threads.emplace_back(QThread::create([&measure, &texts, &answer] {
            for (int round = 0; round < 25; ++round)
                for (const QString& text : texts) {
                    TgvTextFit fit;
                    measure->MeasureText(QStringLiteral("LowerThird"), QStringLiteral("text1A"), text, fit);
                    answer.push_back(fit);
                }
        }));
    for (auto& thread : threads)
        thread->start();
    // Waiting for the threads comes before reading their answers; without it the vectors could
    // still be growing.
    for (auto& thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    for (int t = 0; t < texts.size(); ++t) {
        TgvTextFit expected;
        ASSERT_TRUE(
            measure->MeasureText(QStringLiteral("LowerThird"), QStringLiteral("text1A"), texts[t], expected));
        for (const auto& answer : answers) {
            ASSERT_EQ(answer.size(), size_t(25 * texts.size()));
            // Each round adds the answers in the order of the texts, so the answers to text t lie
            // 4 apart: for t = 1 they are 1, 5, 9 and so on up to 97.
            for (size_t i = size_t(t); i < answer.size(); i += size_t(texts.size())) {
                EXPECT_EQ(answer[i].Fits, expected.Fits);
                EXPECT_EQ(answer[i].LinesNeeded, expected.LinesNeeded);
                EXPECT_EQ(answer[i].WidthNeeded, expected.WidthNeeded);
                EXPECT_EQ(answer[i].MissingGlyphs, expected.MissingGlyphs);
            }
        }
    }
}

} // namespace
