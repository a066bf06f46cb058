/*
 * Keeps a count per canonical folder path, raised when a grant is made and lowered when it goes,
 * and tells whether a file lies below a counted folder. One mutex guards the shared table.
 */
#include "feeds/LocalPictureFolders.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace {

std::mutex GLock;

QHash<QString, int>& Granted()
{
    static QHash<QString, int> folders;
    return folders;
}

} // namespace

TLocalPictureGrant::TLocalPictureGrant(const QString& Folder)
    : FFolder(QFileInfo(Folder).canonicalFilePath())
{
    // A folder that cannot be resolved has an empty canonical path and grants nothing.
    if (FFolder.isEmpty())
        return;
    std::lock_guard guard(GLock);
    ++Granted()[FFolder];
}

TLocalPictureGrant::~TLocalPictureGrant()
{
    if (FFolder.isEmpty())
        return;
    std::lock_guard guard(GLock);
    if (--Granted()[FFolder] <= 0)
        Granted().remove(FFolder);
}

bool IsGrantedLocalPicture(const QString& Path)
{
    const QString file = QFileInfo(Path).canonicalFilePath();
    if (file.isEmpty())
        return false;
    std::lock_guard guard(GLock);
    // The added slash keeps a grant of /a/pic from matching /a/picture/x.png; subfolders do match.
    for (auto it = Granted().cbegin(); it != Granted().cend(); ++it)
        if (file.startsWith(it.key() + QLatin1Char('/')))
            return true;
    return false;
}
