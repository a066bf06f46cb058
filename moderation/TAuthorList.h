#pragma once
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TContentItem;
class TListFileSaver;
class TSaveStatus;

// One author: the network the post came from (the item's "source" field) and the handle (its
// "screenname", or its "name" when it has no handle). An empty network stands for every network.
struct TAuthor {
    QString Network;
    QString Handle;

    // The author of Item.
    static TAuthor Of(const TContentItem& Item);
    // "@handle" and " on Network" when it names one.
    QString Text() const;
    // Networks and handles compare without regard to letter case, a leading "@" and blanks.
    bool Matches(const TAuthor& Other) const;
    // The same entry: the same handle and the same network (or both none).
    friend bool operator==(const TAuthor& A, const TAuthor& B);
    bool IsEmpty() const { return Key(Handle).isEmpty(); }
    // The handle as compared: no blanks or leading "@", case folded.
    static QString Key(const QString& Handle);
};

// The blocked and the trusted authors, kept in "Authors.xml" of the application folder and
// written in the background after each change. Main thread only.
class TAuthorList {
public:
    enum TKind { akBlocked, akTrusted };

    // Status may be nullptr (the saver then logs on its own).
    explicit TAuthorList(TSaveStatus* Status);
    // Writes a change still waiting.
    ~TAuthorList();

    // Reads the file; a missing or damaged file leaves the lists empty (logged when damaged).
    void Load();
    // False when the list holds that entry already (or the handle is empty).
    bool Add(TKind Kind, const TAuthor& Author);
    // Removes the entry equal to Author; false when the list does not hold it.
    bool Remove(TKind Kind, const TAuthor& Author);
    const QList<TAuthor>& List(TKind Kind) const { return Kind == akBlocked ? FBlocked : FTrusted; }
    bool Contains(TKind Kind, const TAuthor& Author) const;
    bool IsBlocked(const TContentItem& Item) const { return Contains(akBlocked, TAuthor::Of(Item)); }
    bool IsTrusted(const TContentItem& Item) const { return Contains(akTrusted, TAuthor::Of(Item)); }

    // Writes the file now; false when it could not be written (the old one stays).
    bool SaveNow();
    // Tells whether a change waits for the disk, and why.
    TListFileSaver& Saver() { return *FSaver; }
    static QString FileName();

private:
    void Changed();

    QList<TAuthor> FBlocked;
    QList<TAuthor> FTrusted;
    std::unique_ptr<TListFileSaver> FSaver;
};
