#pragma once
#include "content/TContentItem.h"

#include <QString>

// Cached pictures are named after item IDs and URL tails, which come from outside: these
// functions are the one place that turns them into file names, so the image cache and every
// reader of its files agree and no name leaves the folder.

// The configured folder as an absolute path without a trailing "/"; a relative folder lies under
// the application folder.
QString CacheFolderPath(const QString& ConfiguredFolder);

// The file name (no folder) of an item's picture: ID, then "_attach" for attachments, then the
// extension, with "/", "\", "%", "~", control characters, unpaired surrogates and a leading "."
// written as "%XX" or "%uXXXX". A name over 200 UTF-8 bytes, or an extension over 32, is cut and
// made unique by a hash of the full ID, type and extension. Never empty, ".", ".." or hidden.
QString SafeCacheName(const QString& ID, TCachedImageType ImageType, const QString& Extension);

// CacheFolderPath(Folder) + "/" + SafeCacheName(ID, ImageType, Extension).
QString CacheFileName(
    const QString& Folder, const QString& ID, TCachedImageType ImageType, const QString& Extension);
