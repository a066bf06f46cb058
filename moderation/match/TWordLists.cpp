/*
 * Finds the word list files of a folder and reads their entries. Listing opens each file only for
 * its first line, which may carry the display name; the entries are parsed separately, when a list
 * is read by its path.
 */
#include "moderation/match/TWordLists.h"

#include "foundation/TmkLogFile.h"
#include "moderation/match/TBlockListText.h"

#include <QDir>
#include <QFile>

#include <algorithm>

std::vector<TWordListLanguage> WordListLanguages(const QString& Folder)
{
    std::vector<TWordListLanguage> languages;
    const QDir folder(Folder);
    for (const QString& name : folder.entryList({ QStringLiteral("*.txt") }, QDir::Files)) {
        TWordListLanguage language;
        // Cuts off ".txt": "de.txt" gives the code "de".
        language.Code = name.chopped(4);
        language.Path = folder.filePath(name);
        QFile file(language.Path);
        if (file.open(QIODevice::ReadOnly)) {
            const QString first = QString::fromUtf8(file.readLine()).trimmed();
            if (first.startsWith(QLatin1Char('#')))
                language.Name = first.mid(1).trimmed();
        }
        // A file that cannot be opened or has no "#" line is still listed, under its code.
        if (language.Name.isEmpty())
            language.Name = language.Code;
        languages.push_back(language);
    }
    // Sorted once the names are known; the order follows the user's locale.
    std::sort(languages.begin(), languages.end(), [](const TWordListLanguage& A, const TWordListLanguage& B) {
        return QString::localeAwareCompare(A.Name, B.Name) < 0;
    });
    return languages;
}

std::vector<TBlockEntry> ReadWordList(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("Cannot read the word list ") + Path + QStringLiteral(": ") + file.errorString());
        return {};
    }
    return ParseBlockList(QString::fromUtf8(file.readAll()));
}
