#pragma once
#include "foundation/TXMLUnicode.h"

#include <QBuffer>

// The loader's state between calls, so that a document can be fed in pieces.
struct TXMLUnicode::TParser {
    // The characters collected since the last tag or marker.
    QString Collected;
    bool InTag = false;
    bool InQuote = false;
    bool InCDATA = false;
    bool InComment = false;
    bool InDocType = false;
    bool InDocTypeSubset = false;
    // The three start-marker checks are armed together at "<", so one position serves all.
    bool CheckCDATA = false;
    bool CheckComment = false;
    bool CheckDocType = false;
    int MarkerPos = 0;
    // Position in the end marker of the current CDATA, comment or DOCTYPE subset.
    int EndPos = 0;
};
