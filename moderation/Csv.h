#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// RFC 4180: a record as one line ending in CRLF, UTF-8; a field is quoted (quotes doubled) only
// when it holds a comma, a quote or a line break.
QByteArray CsvRecord(const QStringList& Fields);
// The records of Data in order. A last record without its line end is left out when it ends
// inside a quoted field (a torn write), kept otherwise.
QList<QStringList> CsvRecords(const QByteArray& Data);
