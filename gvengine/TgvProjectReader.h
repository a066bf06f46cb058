#pragma once
#include "gvengine/TgvProjectDef.h"

#include <QString>

// Reads an engine project file (the format is described in gvengine/README.md).
class TgvProjectReader {
public:
    // Fills Project from FileName; false with a message naming the file and line in Error when
    // the file is missing, not well-formed XML or breaks the format. Project is then untouched.
    static bool Read(const QString& FileName, TgvProjectDef& Project, QString& Error);
};
