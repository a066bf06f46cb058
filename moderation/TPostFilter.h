#pragma once
#include "moderation/TFilterSettings.h"
#include "moderation/match/TMatchNormaliser.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

class TBlockMatcher;
class TContentItem;

// The filters posts pass before they enter a data source and again before they go to air: the
// global filters and those of the post's own source. Each set blocks words and phrases (its own list
// and the word lists of the languages it picks, matched in the fields "text", "name" and
// "screenname"), and may drop reposts, replies, posts with links, posts without text and posts older
// than a number of minutes. A post the operator released passes. Main thread only.
class TPostFilter {
public:
    TPostFilter();
    ~TPostFilter();
    TPostFilter(const TPostFilter&) = delete;
    TPostFilter& operator=(const TPostFilter&) = delete;

    // "Filters.xml" in the application folder.
    static QString DefaultFileName();
    // Reads the filters and released posts; a missing file means no filters. A damaged one is read
    // as far as it goes and moved aside (TUnreadableFiles): false then, and it wants saving anew.
    bool Load(const QString& FileName = DefaultFileName());
    // Replaces the file atomically; false with Error when it cannot be written (the old file stays).
    bool Save(QString& Error, const QString& FileName = DefaultFileName()) const;
    // The file's content as Save writes it.
    QByteArray Document() const;

    const TFilterSettings& Global() const { return FGlobal.Settings; }
    void SetGlobal(const TFilterSettings& Settings);
    // The filters of one data source; empty settings when it has none.
    TFilterSettings SourceSettings(const QUuid& Source) const;
    void SetSourceSettings(const QUuid& Source, const TFilterSettings& Settings);
    // Why entries of the global list (a null Source) or of a source's list cannot be used, one
    // "Line N: why" each.
    QStringList Problems(const QUuid& Source = QUuid()) const;

    // The rule Item breaks, as the operator reads it; empty when it passes. Ages count from NowUtc.
    QString Check(const TContentItem& Item, const QUuid& Source, const QDateTime& NowUtc) const;

    // Lets the post with this ID (letter case ignored), dropped from Source, pass from now on: there
    // and wherever the operator copies it (a playlist).
    void Release(const QUuid& Source, const QString& ID);
    bool IsReleased(const QString& ID) const;

    // The word lists the operator edits: "WordLists/" in the application folder. A language picked
    // for the first time is copied there from the lists the program ships.
    static QString WordListFolder();
    // The languages there are lists for, shipped or the operator's own: code and name.
    static std::vector<std::pair<QString, QString>> AvailableLanguages();

private:
    struct TCompiled;
    struct TFilterSet {
        TFilterSettings Settings;
        std::shared_ptr<TCompiled> Compiled;
    };
    void Compile(TFilterSet& Set, const QString& ListName);
    QString CheckSet(const TFilterSet& Set, const TContentItem& Item, const QDateTime& NowUtc,
        std::vector<std::vector<class TPreparedText>>& Fields) const;

    mutable TMatchNormaliser FNormaliser;
    TFilterSet FGlobal;
    std::map<QUuid, TFilterSet> FSources;
    std::map<QUuid, QSet<QString>> FReleased;
};
