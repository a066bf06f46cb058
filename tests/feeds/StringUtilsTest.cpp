/*
 * Checks the text cleaning routines with one table, in which each row names a routine, an input
 * and the exact text expected, blanks included.
 */
#include "feeds/StringUtils.h"

#include <gtest/gtest.h>

namespace {

struct TCleaningCase {
    const char* Routine;
    QString (*Clean)(const QString&);
    QString Input;
    QString Expected;
};

// Fixes the prefix, so that RemoveLinks fits the one-argument function pointer of the table.
QString RemoveHttp(const QString& Text)
{
    return RemoveLinks(QStringLiteral("http://"), Text);
}

} // namespace

TEST(StringUtils, CleaningTable)
{
    const TCleaningCase cases[] = {
        { "StripHttpLinks", StripHttpLinks, "Look http://a/b now", "Look now" },
        { "StripHttpLinks", StripHttpLinks, "Look http://a/b", "Look " },
        { "StripHttpLinks", StripHttpLinks, "a http://x http://y b", "a b" },
        { "StripHttpLinks", StripHttpLinks, "see https://a/b.", "see " },
        { "StripHttpLinks", StripHttpLinks, "mixed https://s/1 and http://p/2 end", "mixed and end" },
        { "StripHttpLinks", StripHttpLinks, "Capitals HTTP://a/b stay", "Capitals HTTP://a/b stay" },
        { "StripHttpLinks", StripHttpLinks, "http://only", "" },
        { "StripHttpLinks", StripHttpLinks, "no links here", "no links here" },
        { "StripHttpLinks", StripHttpLinks, "", "" },
        { "RemoveLinks", RemoveHttp, "keep https://s/1 drop http://p/2 x", "keep https://s/1 drop x" },
        { "RemoveLinks", RemoveHttp, "tab\thttp://a/b\tstays", "tab\t" },
        { "StripNonAsciiChars", StripNonAsciiChars, QString::fromUtf8("Café ☕ ok"), "Caf  ok" },
        { "StripNonAsciiChars", StripNonAsciiChars, "a\tb", "ab" },
        { "StripNonAsciiChars", StripNonAsciiChars, "line\r\nnext\x7f", "line\r\nnext\x7f" },
        { "StripNonAsciiChars", StripNonAsciiChars, QString::fromUtf8("emoji 😀 gone"), "emoji  gone" },
        { "StripNonAsciiChars", StripNonAsciiChars, QString(QChar(0x1f)) + "x" + QChar(0x80), "x" },
        { "FlattenLineBreaks", FlattenLineBreaks, "a\r\nb\nc\rd", "a  b c d" },
        { "FlattenLineBreaks", FlattenLineBreaks, "plain", "plain" },
    };
    // The routine and its input are printed on failure, since all rows share this one check.
    for (const TCleaningCase& c : cases)
        EXPECT_EQ(c.Clean(c.Input), c.Expected) << c.Routine << "(\"" << c.Input.toStdString() << "\")";
}
