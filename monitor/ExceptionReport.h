#pragma once
#include "monitor/TExceptionInfo.h"

#include <QDateTime>
#include <QStringList>

class QWidget;

// The pieces of an exception report. Each section ends with a separator line; a section whose
// facts cannot be obtained is empty.

// Width of the report's separator lines.
inline constexpr int ReportWidth = 100;
// The line after which every report line is Base64-encoded.
inline constexpr const char* BinaryStackdumpMarker = "// Binary Stackdump";
inline constexpr const char* ReportEndMarker = "// -->";

QString SeparatorLine();
// The message as shown: CR LF line breaks and a final "." (none added when it already ends in one).
QString FormatExceptionMessage(const QString& Message);
// The system's short date and long time, as the report and the error log stamp them.
QString ReportDateTime(const QDateTime& Stamp);

// Operating system, processor and display.
QStringList SystemSection();
// The process's loaded modules in ascending address order; empty when they cannot be listed.
QStringList ModulesSection();
// The stack recorded with E; empty when it has none.
QStringList StackSection(const TExceptionInfo& E);
// Control, then its parents up to the window; empty for no control.
QStringList ControlsSection(const QWidget* Control);
// Replaces every line after the Binary Stackdump marker by its UTF-8 text in Base64; no marker: nothing.
void EncodeBinaryStackdump(QStringList& Lines);
