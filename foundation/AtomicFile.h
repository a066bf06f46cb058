#pragma once
#include <QString>

#include <functional>

class QIODevice;

// Replaces FileName as a whole or not at all. Write puts the new content into the device and
// returns why it failed, or an empty string. The content goes straight (unbuffered) to a
// temporary file in the same folder, whose size is checked against what was written and which
// is synced before it is renamed over the old file; the folder is synced after. On any failure
// the temporary file is removed, the old file stays byte for byte, the result is false and
// Error holds the reason in the system's words ("No space left on device"). OwnerOnly makes the
// file readable by its owner alone from the first byte. A file that could not be read and
// not be moved aside (TUnreadableFiles) is not replaced. Thread-safe for different files.
bool ReplaceFile(const QString& FileName, const std::function<QString(QIODevice&)>& Write, QString& Error,
    bool OwnerOnly = false);

// Makes the creation, rename or removal of a file in Folder durable; false when the folder could
// not be synced.
bool SyncFolder(const QString& Folder);

// The system's text for an errno value.
QString SystemErrorText(int Error);
