#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One record of a CSV text with the row a spreadsheet shows it in: the first record is row 1, and
// each record takes one row whatever line breaks its cells hold (a blank line is an empty row).
struct TCsvRecord {
    int Row = 0;
    QStringList Cells;
    // Why the record cannot be read (a quoted cell left open); empty when it can.
    QString Error;
};

// Splits Text into records as spreadsheets write CSV (RFC 4180): cells separated by commas, records
// by CR LF, LF or CR; a cell in double quotes may hold commas, line breaks and doubled quotes. A
// leading byte order mark is skipped; a blank line is no record.
QList<TCsvRecord> ReadCsvRecords(QStringView Text);
