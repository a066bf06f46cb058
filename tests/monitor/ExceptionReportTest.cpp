/*
 * Checks how an exception becomes report text: CaptureException turns an exception pointer into a
 * TExceptionInfo, the section functions render that and the program's surroundings as lines, and
 * EncodeBinaryStackdump rewrites the lines after the marker. A stack is recorded at the moment of
 * the throw, and only while the global throw tracking is on. The switch must therefore be set
 * before the throw, and CaptureException must run before another exception is thrown.
 */
#include "monitor/ExceptionReport.h"
#include "monitor/TExceptionInfo.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

// Isn't derived from std::exception, so there is no what() to read and the captured message stays
// empty.
struct TOddThing {
    int Code;
};

// Not inlined and not internal, so that the throw site keeps a frame of its own with an
// exported name, as the program's own functions have.
[[gnu::noinline]] void ThrowRuntimeError()
{
    throw std::runtime_error("disk full");
}
[[gnu::noinline]] void ThrowOddThing()
{
    throw TOddThing { 7 };
}

namespace {

// The returned pointer keeps the exception alive after the handler has ended. It is null if
// Thrower throws nothing.
std::exception_ptr Caught(void (*Thrower)())
{
    try {
        Thrower();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// The destructor switches tracking off even when a failed ASSERT leaves the test early, so a later
// test starts untracked.
struct ThrowTrackingOn {
    ThrowTrackingOn() { SetThrowTracking(true); }
    ~ThrowTrackingOn() { SetThrowTracking(false); }
};

} // namespace

TEST(ExceptionReport, MessageGetsCrLfBreaksAndOneFinalDot)
{
    // A lone CR or LF becomes CR LF, but an existing CR LF isn't doubled. The dot goes after the
    // last character, so a text that ends in a break gets it on a line of its own.
    const struct {
        QString Message, Expected;
    } cases[] = {
        { "Disk full", "Disk full." },
        { "Disk full.", "Disk full." },
        { "", "." },
        { "first\nsecond", "first\r\nsecond." },
        { "first\r\nsecond\rthird.", "first\r\nsecond\r\nthird." },
        { "ends in a break\n", "ends in a break\r\n." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatExceptionMessage(c.Message), c.Expected) << c.Message.toStdString();
}

TEST(ExceptionReport, LinesAfterTheMarkerDecodeBackFromBase64)
{
    // The marker has index 2, so entries 0 to 2 stay plain and the rest are encoded one by one, in
    // place and with the count unchanged. Text beyond ASCII goes through UTF-8, and an empty line
    // stays empty.
    const QStringList original { "Exception class: X", SeparatorLine(), BinaryStackdumpMarker,
        "Stack list, generated 1/2/26 10:00:00", "[00000000004011F0] Thrower() + $1c",
        QString::fromUtf8("Käse \"Ü\" ✓"), "" };
    QStringList lines = original;
    EncodeBinaryStackdump(lines);
    ASSERT_EQ(lines.size(), original.size());
    for (int i = 0; i <= 2; ++i)
        EXPECT_EQ(lines[i], original[i]);
    for (qsizetype i = 3; i < lines.size(); ++i) {
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9+/]*={0,2}$").match(lines[i]).hasMatch())
            << lines[i].toStdString();
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(lines[i].toLatin1())), original[i]);
    }
    QStringList withoutMarker { "a", "b" };
    EncodeBinaryStackdump(withoutMarker);
    EXPECT_EQ(withoutMarker, QStringList({ "a", "b" }));
}

TEST(ExceptionReport, TrackedThrowCarriesTypeMessageAndStack)
{
    ThrowTrackingOn tracking;
    const TExceptionInfo info = CaptureException(Caught(ThrowRuntimeError));
    EXPECT_EQ(info.ClassName, "std::runtime_error");
    EXPECT_EQ(info.Message, "disk full");
    ASSERT_FALSE(info.Stack.empty());
    EXPECT_EQ(info.Address, quintptr(info.Stack.front()));
    // The raise point is the first frame, inside the throwing function.
    EXPECT_TRUE(RenderStackFrame(info.Stack.front()).contains("ThrowRuntimeError"))
        << RenderStackFrame(info.Stack.front()).toStdString();
    EXPECT_LE(qAbs(info.StackTime.secsTo(QDateTime::currentDateTime())), 60);

    const TExceptionInfo odd = CaptureException(Caught(ThrowOddThing));
    EXPECT_EQ(odd.ClassName, "TOddThing");
    EXPECT_TRUE(odd.Message.isEmpty());
    EXPECT_FALSE(odd.Stack.empty());
}

TEST(ExceptionReport, StackIsLeftOutWhenNotTrackedOrNotTheLastThrow)
{
    // Tracking is off for this first throw, so it must stand above the guard. Without a stack the
    // address is 0 and the stack section is left out.
    const TExceptionInfo untracked = CaptureException(Caught(ThrowRuntimeError));
    EXPECT_TRUE(untracked.Stack.empty());
    EXPECT_EQ(untracked.Address, 0u);
    EXPECT_TRUE(StackSection(untracked).isEmpty());

    ThrowTrackingOn tracking;
    const std::exception_ptr older = Caught(ThrowRuntimeError);
    // The result is dropped; the throw alone is enough to replace the recorded stack.
    Caught(ThrowOddThing);
    // Another exception was raised since: its stack must not be passed off as this one's.
    EXPECT_TRUE(CaptureException(older).Stack.empty());
    EXPECT_EQ(CaptureException(nullptr).ClassName, "Unknown exception");
}

TEST(ExceptionReport, StackSectionRendersEveryFrame)
{
    ThrowTrackingOn tracking;
    const TExceptionInfo info = CaptureException(Caught(ThrowRuntimeError));
    const QStringList lines = StackSection(info);
    // The heading and the closing separator add two lines: 8 frames give 10.
    ASSERT_EQ(lines.size(), qsizetype(info.Stack.size()) + 2);
    EXPECT_EQ(lines.front(), "Stack list, generated " + ReportDateTime(info.StackTime));
    EXPECT_EQ(lines.back(), SeparatorLine());
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        // A frame may be just the bracketed address; one with a name adds the offset in lower-case
        // hexadecimal, as in "+ $1c".
        EXPECT_TRUE(
            QRegularExpression(R"(^\[[0-9A-F]{16}\]( .+ \+ \$[0-9a-f]+)?$)").match(lines[i]).hasMatch())
            << lines[i].toStdString();
        EXPECT_FALSE(lines[i].contains(".so")) << "no module names";
    }
}

TEST(ExceptionReport, SystemSectionHasItsFourLines)
{
    const QStringList lines = SystemSection();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(QRegularExpression(R"(^System   : .*, Version: \d+\.\d+, Build: [0-9a-f]+, ".*"$)")
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^Processor: .*, .*, \d+ MHz (MMX)?( \[FDIV Bug\])?$)")
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(lines[2],
        QString("Display  : %1x%2 pixels, %3 bpp")
            .arg(screen->size().width())
            .arg(screen->size().height())
            .arg(screen->depth()));
    EXPECT_EQ(lines[3], QString(100, '-'));
}

TEST(ExceptionReport, ModulesAreListedInAscendingAddressOrder)
{
    const QStringList lines = ModulesSection();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.front(), "List of loaded modules:");
    EXPECT_EQ(lines.back(), SeparatorLine());
    const QRegularExpression moduleLine(R"(^\[([0-9A-F]{8,})\] (.+)$)");
    // A version line without a number is indented by 11 spaces, the width of "<", eight digits,
    // ">" and a space.
    const QRegularExpression versionLine(R"(^(<[0-9A-F]{8,}> | {11})(.+)$)");
    quintptr previous = 0;
    int modules = 0, withoutVersion = 0;
    bool sawQtCore = false;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch module = moduleLine.match(lines[i]);
        // Version lines begin with "<" or a space, so the module pattern passes over them; each is
        // checked together with the module line before it.
        if (!module.hasMatch())
            continue;
        ++modules;
        const quintptr address = module.captured(1).toULongLong(nullptr, 16);
        EXPECT_GE(address, previous) << lines[i].toStdString();
        previous = address;
        sawQtCore = sawQtCore || module.captured(2).contains("libQt6Core");
        ASSERT_LT(i + 1, lines.size());
        const QRegularExpressionMatch version = versionLine.match(lines[i + 1]);
        ASSERT_TRUE(version.hasMatch()) << lines[i + 1].toStdString();
        withoutVersion += version.captured(2) == "(no version info)";
    }
    EXPECT_GT(modules, 3);
    EXPECT_TRUE(sawQtCore);
    // Shared objects carry no version; the program does.
    EXPECT_EQ(withoutVersion, modules - 1);
}

TEST(ExceptionReport, ControlsSectionClimbsFromTheControlToItsWindow)
{
    QWidget window;
    window.setObjectName("frmMain");
    auto* panel = new QWidget(&window);
    panel->setObjectName("pnlTop");
    auto* edit = new QLineEdit(panel);
    edit->setObjectName("editQuery");
    // The control is passed in directly and the climb goes by parents, so the widgets needn't be
    // shown or focused. The window is on the stack and deletes the panel, and with it the edit.
    EXPECT_EQ(ControlsSection(edit),
        QStringList({ "Active Controls hierarchy:", "QLineEdit \"editQuery\"", "QWidget \"pnlTop\"",
            "QWidget \"frmMain\"", SeparatorLine() }));
    EXPECT_TRUE(ControlsSection(nullptr).isEmpty());
}
