#include "foundation/Csv.h"

namespace {

bool NeedsQuotes(const QString& Field)
{
    for (const QChar c : Field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

bool EndsCell(QStringView Text, qsizetype At)
{
    return At >= Text.size() || Text[At] == QLatin1Char(',') || Text[At] == QLatin1Char('\r')
        || Text[At] == QLatin1Char('\n');
}

} // namespace

QString CsvLine(const QStringList& Fields)
{
    // A lone empty field would be a blank line, which is no record.
    if (Fields.size() == 1 && Fields.front().isEmpty())
        return QStringLiteral("\"\"");
    QStringList cells;
    cells.reserve(Fields.size());
    for (const QString& field : Fields) {
        if (NeedsQuotes(field))
            cells << QLatin1Char('"') + QString(field).replace(QLatin1String("\""), QLatin1String("\"\""))
                    + QLatin1Char('"');
        else
            cells << field;
    }
    return cells.join(QLatin1Char(','));
}

QByteArray CsvRecord(const QStringList& Fields)
{
    return CsvLine(Fields).toUtf8() + "\r\n";
}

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
            if (c != QLatin1Char('"')) {
                cell += c;
                continue;
            }
            qsizetype run = 1;
            while (i + run < size && Text[i + run] == QLatin1Char('"'))
                ++run;
            const bool closes = EndsCell(Text, i + run);
            // Doubled quotes are one quote each; an odd run before the cell's end closes it. An even
            // run before the end, or an odd one inside the text, comes from the earlier export's
            // undoubled quotes: every quote of it is text but the closing one.
            if (closes)
                cell += QString(run % 2 ? (run - 1) / 2 : run - 1, QLatin1Char('"'));
            else
                cell += QString(run % 2 ? run : run / 2, QLatin1Char('"'));
            quoted = !closes;
            i += run - 1;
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

QList<QStringList> CsvRecords(const QByteArray& Data)
{
    QList<QStringList> records;
    for (const TCsvRecord& record : ReadCsvRecords(QString::fromUtf8(Data))) {
        if (record.Error.isEmpty())
            records << record.Cells;
    }
    return records;
}
