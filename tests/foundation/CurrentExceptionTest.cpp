/*
 * Throws a standard exception and a plain int, logs each from inside its catch block, and looks
 * for the resulting lines in the captured log.
 */
#include "foundation/CurrentException.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(CurrentException, EveryKindOfExceptionGetsOneLogLineNamingWhereItWasCaught)
{
    const LogCapture log;
    try {
        throw std::runtime_error("disk gone");
    } catch (...) {
        LogCurrentException(QStringLiteral("saving"));
    }
    try {
        // An int carries no message text, so the line falls back to fixed words.
        throw 42;
    } catch (...) {
        LogCurrentException(QStringLiteral("reading"));
    }
    EXPECT_TRUE(log.WaitForLine(QStringLiteral("Exception in saving: disk gone")));
    EXPECT_TRUE(log.WaitForLine(QStringLiteral("Exception in reading: unknown exception")));
    EXPECT_EQ(ExceptionText(nullptr), QStringLiteral("no exception"));
}
