#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The program's one CSV reader and writer (RFC 4180), for every file it exports or keeps as CSV.

// One record with the row a spreadsheet shows it in: the first record is row 1, and each record
// takes one row whatever line breaks its cells hold (a blank line is an empty row).
struct TCsvRecord {
    int Row = 0;
    QStringList Cells;
    // Why the record cannot be read (a quoted cell left open); empty when it can.
    QString Error;
};

// A record as one line without its line end: a field is quoted, its quotes doubled, only when it
// holds a comma, a quote or a line break.
QString CsvLine(const QStringList& Fields);
// CsvLine in UTF-8 with its CR LF.
QByteArray CsvRecord(const QStringList& Fields);

// Splits Text into records: cells separated by commas, records by CR LF, LF or CR; a cell in double
// quotes may hold commas, line breaks and doubled quotes. A leading byte order mark is skipped; a
// blank line is no record. Files the earlier program exported quote every cell without doubling the
// quotes inside; a quote that neither pairs nor ends its cell is read as part of the text.
QList<TCsvRecord> ReadCsvRecords(QStringView Text);
// The readable records of UTF-8 Data; a last record that ends inside a quoted cell (a torn write) is
// left out.
QList<QStringList> CsvRecords(const QByteArray& Data);
