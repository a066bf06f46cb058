#include "networks/LocalFile/CsvReader.h"

QList<TCsvRecord> ReadCsvRecords(QStringView Text)
{
    if (Text.startsWith(QChar(0xFEFF)))
        Text = Text.mid(1);
    QList<TCsvRecord> records;
    TCsvRecord record;
    QString cell;
    int row = 1;
    record.Row = row;
    bool quoted = false;
    // True once the record has any content, so a blank line makes none.
    bool started = false;
    const auto endRecord = [&] {
        if (started || record.Cells.size() > 0 || !cell.isEmpty()) {
            record.Cells << cell;
            records << record;
        }
        record = TCsvRecord();
        cell.clear();
        started = false;
    };
    const qsizetype size = Text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = Text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < size && Text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && cell.isEmpty()) {
            quoted = true;
            started = true;
        } else if (c == QLatin1Char(',')) {
            record.Cells << cell;
            cell.clear();
            started = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < size && Text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRecord();
            record.Row = ++row;
        } else {
            cell += c;
            started = true;
        }
    }
    if (quoted)
        record.Error = QStringLiteral("a quoted cell is not closed before the end of the file");
    endRecord();
    return records;
}
