#include "foundation/Csv.h"

#include <gtest/gtest.h>

namespace {

struct TFieldCase {
    const char* What;
    QString Field;
    QByteArray Written;
};

} // namespace

TEST(Csv, EachKindOfFieldIsWrittenAsRfc4180AndReadBack)
{
    const QList<TFieldCase> cases {
        { "plain", "plain", "plain" },
        { "empty", "", "" },
        { "quote", "He said \"hi\"", "\"He said \"\"hi\"\"\"" },
        { "comma", "a, b", "\"a, b\"" },
        { "CR LF", "line\r\nbreak", "\"line\r\nbreak\"" },
        { "LF", "line\nbreak", "\"line\nbreak\"" },
        { "CR", "line\rbreak", "\"line\rbreak\"" },
        { "only quotes", "\"\"", "\"\"\"\"\"\"" },
        { "unicode", QString::fromUtf8("\u00DF\u2019\u4E2D \U0001F600"), "\u00DF\u2019\u4E2D \U0001F600" },
    };
    QByteArray file;
    QList<QStringList> records;
    for (const TFieldCase& c : cases) {
        const QStringList record { "before", c.Field, "after" };
        EXPECT_EQ(CsvRecord(record), "before," + c.Written + ",after\r\n") << c.What;
        EXPECT_EQ(CsvRecords(CsvRecord(record)), QList<QStringList> { record }) << c.What;
        // The field alone, first and last in its record.
        EXPECT_EQ(CsvRecords(CsvRecord({ c.Field })), QList<QStringList> { { c.Field } }) << c.What;
        file += CsvRecord(record);
        records << record;
    }
    EXPECT_EQ(CsvRecords(file), records);
}

TEST(Csv, ReadsRowsTornWritesAndTheEarlierExport)
{
    // Rows count lines as a spreadsheet shows them, a quoted line break staying in its row.
    const QList<TCsvRecord> rows = ReadCsvRecords(u"\uFEFFa,b\r\n\"c\nd\",e\n\nf\rg,\"open");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].Cells, QStringList({ "a", "b" }));
    EXPECT_EQ(rows[1].Cells, QStringList({ "c\nd", "e" }));
    EXPECT_EQ(rows[1].Row, 2);
    EXPECT_EQ(rows[2].Cells, QStringList({ "f" }));
    EXPECT_EQ(rows[2].Row, 4);
    EXPECT_EQ(rows[3].Row, 5);
    EXPECT_TRUE(rows[2].Error.isEmpty());
    EXPECT_FALSE(rows[3].Error.isEmpty());
    // A write torn inside a quoted field is no record; a last record without its line end is.
    EXPECT_EQ(CsvRecords("a,b\r\nc,\"d"), QList<QStringList>({ { "a", "b" } }));
    EXPECT_EQ(CsvRecords("a,b\r\nc,d"), QList<QStringList>({ { "a", "b" }, { "c", "d" } }));
    // The earlier export quoted every cell and left the quotes inside undoubled.
    EXPECT_EQ(CsvRecords("\"@1\",\"He said \"hi\"\",\"a \"b\" c\",\"Place\"\r\n"),
        QList<QStringList>({ { "@1", "He said \"hi\"", "a \"b\" c", "Place" } }));
}
