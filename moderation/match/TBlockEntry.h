#pragma once
#include <QString>

// How an entry of a block list matches: a whole word or phrase, anywhere in the text, or as a regular
// expression over the base form.
enum TBlockEntryKind { bekWord, bekContains, bekRegex };

struct TBlockEntry {
    QString Text;
    TBlockEntryKind Kind = bekWord;
    // The line of the list it was read from, counted from 1; 0 when it was not read from a list.
    int Line = 0;
};

// An entry that cannot be used, and why; the other entries still work.
struct TBlockEntryProblem {
    int Index = -1;
    QString Message;
};
