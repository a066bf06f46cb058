#include "tests/gvengine/EngineTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace gvenginetest;

namespace {

// The engine's output window on screen, or nullptr.
QWidget* ShownOutputWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("gvOutputWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace

TEST(OutputWindow, GpiButtonsRaiseInputsFromZero)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<TRecordingSink> sink(new TRecordingSink);
    engine->Advise(DIID_IgvEngineEvents, sink);
    engine->QueryControl()->ShowOutputWindow();
    QWidget* window = ShownOutputWindow();
    ASSERT_TRUE(window);
    int buttons = 0;
    for (int board = 1; board <= 2; ++board)
        for (int pin = 1; pin <= 8; ++pin)
            buttons += window->findChild<QPushButton*>(QStringLiteral("gpi_%1_%2").arg(board).arg(pin))
                != nullptr;
    EXPECT_EQ(buttons, 16);

    auto* button = window->findChild<QPushButton*>(QStringLiteral("gpi_2_8"));
    ASSERT_TRUE(button);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    ASSERT_EQ(sink->Events.size(), 2u);
    EXPECT_EQ(sink->Events[0].Arguments, QVariantList({ 1, 7, true }));
    EXPECT_EQ(sink->Events[1].Arguments, QVariantList({ 1, 7, false }));

    // Keys hold inputs too: 1-8 on board 1, Ctrl+1-8 on board 2; a repeat raises nothing new,
    // other keys raise nothing.
    sink->Events.clear();
    QTest::keyPress(window, Qt::Key_3);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"), true);
    QApplication::sendEvent(window, &repeat);
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("gpi_1_3"))->isDown());
    QTest::keyRelease(window, Qt::Key_3);
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_9);
    ASSERT_EQ(sink->Events.size(), 4u);
    EXPECT_EQ(sink->Events[0].Arguments, QVariantList({ 0, 2, true }));
    EXPECT_EQ(sink->Events[1].Arguments, QVariantList({ 0, 2, false }));
    EXPECT_EQ(sink->Events[2].Arguments, QVariantList({ 1, 0, true }));
    EXPECT_EQ(sink->Events[3].Arguments, QVariantList({ 1, 0, false }));
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("gpi_1_3"))->isDown());

    // The window goes with its engine.
    QPointer<QWidget> guard(window);
    engine.reset();
    EXPECT_TRUE(guard.isNull());
}

// The output window fits a small corner of the screen (the picture keeps 16:9) and opens again
// where and as large as the operator left it.
TEST(OutputWindow, ResizesSmallAndRemembersItsGeometry)
{
    QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).remove(QStringLiteral("Output"));
    {
        gvPtr<IgvEngine> engine = CreateEngine();
        engine->QueryControl()->ShowOutputWindow();
        QWidget* window = ShownOutputWindow();
        ASSERT_TRUE(window);
        EXPECT_LT(window->minimumSizeHint().width(), 500);
        window->resize(520, 360);
        ASSERT_TRUE(gvtest::WaitUntil([&] { return window->width() == 520; }));
        for (QPushButton* button : window->findChildren<QPushButton*>())
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << button->objectName().toStdString();
    }
    gvPtr<IgvEngine> engine = CreateEngine();
    engine->QueryControl()->ShowOutputWindow();
    QWidget* window = ShownOutputWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(520, 360));
}

// At half its design size the window still names every scene of the project and every GPI pin
// in letters read from across the room, none cut short, and the names of the scenes on air light.
TEST(OutputWindow, SceneNamesAndPinsStayLegibleAtHalfSize)
{
    QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).remove(QStringLiteral("Output"));
    gvPtr<IgvEngine> engine = CreateEngine();
    engine->QueryControl()->ShowOutputWindow();
    QWidget* window = ShownOutputWindow();
    ASSERT_TRUE(window);
    // Half of 1000 x 660, not of the size it opened at: another test program running at the same
    // time may have stored a geometry in the shared window states.
    const QSize half(500, 330);
    window->resize(half);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return window->size() == half; }));

    QList<QLabel*> names;
    for (const char* scene : { "LowerThird", "FullScreen", "Bug", "Crawl", "Roll" })
        if (auto* name = window->findChild<QLabel*>(QStringLiteral("scene_") + scene))
            names << name;
    EXPECT_GE(names.size(), 4);
    QList<QWidget*> texts(names.begin(), names.end());
    for (QPushButton* pin : window->findChildren<QPushButton*>())
        texts << pin;
    for (QWidget* text : texts) {
        const QString shown = qobject_cast<QLabel*>(text) ? qobject_cast<QLabel*>(text)->text()
                                                          : qobject_cast<QPushButton*>(text)->text();
        SCOPED_TRACE(text->objectName().toStdString());
        EXPECT_TRUE(text->isVisible());
        EXPECT_GE(QFontInfo(text->font()).pixelSize(), 13);
        EXPECT_GE(text->contentsRect().width(), text->fontMetrics().horizontalAdvance(shown));
    }

    QLabel* lowerThird = window->findChild<QLabel*>("scene_LowerThird");
    ASSERT_TRUE(lowerThird);
    const QColor offAir = lowerThird->grab().toImage().pixelColor(2, 2);
    gvPtr<IgvScene> scene = NewScene(engine, "LowerThird");
    scene->SetOnline(0, 1, true, 0);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return lowerThird->toolTip().endsWith("on air"); }));
    const QColor onAir = lowerThird->grab().toImage().pixelColor(2, 2);
    EXPECT_GT(onAir.red(), 150);
    EXPECT_LT(onAir.green(), 60);
    EXPECT_NE(onAir, offAir);
}
