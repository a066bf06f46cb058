/*
 * Kills a child process by each of five fatal signals and then reads, in the parent, what the
 * crash handler wrote to the error log. The children run one after another and add to the same
 * file in the temporary folder, so the last checks can count their blocks together.
 */
#include "monitor/CrashHandler.h"
#include "tests/support/TempAppFolder.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// The undefined-behaviour sanitizer would stop the write itself; the test needs the real fault.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void WriteThroughNull()
{
    // The volatile on the pointer forces its value to be read at run time, and the one on the int
    // keeps the write, so the compiler can't drop either on seeing the null.
    volatile int* volatile target = nullptr;
    *target = 1;
}

} // namespace

TEST(CrashHandlerDeathTest, FatalSignalLeavesTheStackInTheErrorLogAndStillKills)
{
    // The fast style forks at the death test, so the child uses the folder made below; the
    // threadsafe style would run the test again from its start in the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.WriteFile("test_monitor_error.log", "earlier report\r\n"));
    const struct {
        int Signal;
        const char* Name;
        void (*Crash)();
    } cases[] = {
        { SIGSEGV, "SIGSEGV", WriteThroughNull },
        { SIGABRT, "SIGABRT", [] { std::abort(); } },
        { SIGBUS, "SIGBUS", [] { std::raise(SIGBUS); } },
        { SIGFPE, "SIGFPE", [] { std::raise(SIGFPE); } },
        { SIGILL, "SIGILL", [] { std::raise(SIGILL); } },
    };
    for (const auto& c : cases) {
        // The handler is installed in the child alone. KilledBySignal fails if the child exits
        // with a code, so the handler must still let the signal end the process.
        EXPECT_EXIT(
            {
                InstallCrashHandler();
                c.Crash();
            },
            ::testing::KilledBySignal(c.Signal), "")
            << c.Name;
        const QString log = QString::fromUtf8(folder.ReadFile("test_monitor_error.log"));
        const QString header = QString("Fatal signal %1 (%2), fault address ").arg(c.Signal).arg(c.Name);
        const qsizetype at = log.indexOf(header);
        ASSERT_GE(at, 0) << c.Name << "\n" << log.toStdString();
        // The search for the end marker starts at this signal's header, which passes over the
        // markers of earlier blocks.
        const QString report = log.mid(at, log.indexOf("// -->", at) - at);
        EXPECT_TRUE(report.contains("\r\nStack:\r\n")) << report.toStdString();
        EXPECT_TRUE(report.contains("test_monitor(")) << report.toStdString();
    }
    // Earlier content stays, and every crash starts its own block after an empty line.
    const QString log = QString::fromUtf8(folder.ReadFile("test_monitor_error.log"));
    EXPECT_TRUE(log.startsWith("earlier report\r\n\r\n" + QString(100, '=') + "\r\n= Crash: "));
    EXPECT_EQ(log.count("\r\n\r\n" + QString(100, '=') + "\r\n= Crash: "), 5);
    EXPECT_EQ(log.count("// -->"), 5);
    EXPECT_TRUE(
        QRegularExpression(R"(= Crash: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\r\n)").match(log).hasMatch());
}
