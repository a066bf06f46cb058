/*
 * Converts between field lists and comma-separated UTF-8 text, with quoting that lets fields
 * contain commas, quotes and line breaks.
 */
#include "moderation/Csv.h"

QByteArray CsvRecord(const QStringList& Fields)
{
    QString line;
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        QString field = Fields[i];
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
            || field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'))) {
            // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
            field.replace(QLatin1String("\""), QLatin1String("\"\""));
            field = QLatin1Char('"') + field + QLatin1Char('"');
        }
        line += field;
    }
    return line.toUtf8() + "\r\n";
}

QList<QStringList> CsvRecords(const QByteArray& Data)
{
    const QString text = QString::fromUtf8(Data);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    // Tells an empty quoted field at the end of the data from no field at all.
    bool fieldStarted = false;
    const auto endRecord = [&] {
        record << field;
        records << record;
        record.clear();
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = true;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ++i;
            endRecord();
        } else if (c == QLatin1Char('\n')) {
            // An empty line yields a record with one empty field.
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Closes a last record without a line break: "a," gives "a" and an empty field. Data ending
    // inside quotes drops that unfinished record.
    if (!quoted && (fieldStarted || !record.isEmpty()))
        endRecord();
    return records;
}
