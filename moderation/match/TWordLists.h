#pragma once
#include "moderation/match/TBlockEntry.h"

#include <QString>

#include <vector>

// One language's word list: a file "<code>.txt" whose first line is "# " and the language's name.
struct TWordListLanguage {
    QString Code;
    QString Name;
    QString Path;
};

// The word lists of Folder, by language name; none when the folder is missing.
std::vector<TWordListLanguage> WordListLanguages(const QString& Folder);
// The entries of a word list file (the block list lines); none, with a log line, when unreadable.
std::vector<TBlockEntry> ReadWordList(const QString& Path);
