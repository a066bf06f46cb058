#pragma once
#include "networks/NetworkPost.h"

#include <QByteArray>
#include <QString>

class TFeedReading;
struct TNetworkFindings;

// Pictures of a local file: web addresses as they are; a path (relative paths against Folder) or a
// file: URL becomes the picture's file: URL when it lies inside Folder, and is dropped, with the
// reason, when it leads out of it.
TPictureResolver LocalPictures(const QString& Folder);

// Reads the posts of a local file: a JSON Feed, RSS or Atom document (told apart by its content) or
// a UTF-8 CSV whose header row names the fields. CSV: "id" and "text" are required; "avatar" and
// "attachment" are pictures, "posted" and "link" ftOther, every other column a text field; "source"
// is the "source" column, else SourceName. A record without an ID or text, or with more cells than
// the header has names, is skipped and named with its spreadsheet row in Findings.Problems.
void ReadLocalFile(const QByteArray& Body, const QString& Folder, const QString& SourceName,
    TFeedReading& Reading, TNetworkFindings& Findings);
