#pragma once
#include "moderation/match/TBlockEntry.h"

#include <QString>

#include <vector>

// A block list as the operator writes it: one entry a line, a word or phrase matched as whole
// words; "contains: " or "regex: " before an entry makes it match anywhere or as a regular
// expression. Empty lines and lines starting with "#" are notes. Each entry keeps its line number.
std::vector<TBlockEntry> ParseBlockList(const QString& Text);
// The text of entries, one a line, as ParseBlockList reads it back.
QString BlockListText(const std::vector<TBlockEntry>& Entries);
