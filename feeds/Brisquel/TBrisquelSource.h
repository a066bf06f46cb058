#pragma once
#include "feeds/TFeedSource.h"

#include <vector>

class TBaseDataSource;

// One post of the Brisquel mirror. It keeps the post's ID, not a pointer: the item is looked up
// in the data source whenever it is needed, so an item the operator deleted or the data source
// merged away is never touched.
class TBrisquelItem {
public:
    // An entry for a post read in this refresh; it holds the new item until it is handed over.
    explicit TBrisquelItem(std::unique_ptr<TContentItem> Item);

    QString ID() const { return FID; }
    bool Flagged() const { return FFlagged; }
    void SetFlagged(bool Value) { FFlagged = Value; }
    // The item as Source holds it now; nullptr once it has left the data source.
    TContentItem* ContentItem(TBaseDataSource& Source) const;
    // Gives up the new item for the data source to own; nullptr when already handed over.
    TContentItem* ReleaseNewItem() { return FNewItem.release(); }

private:
    QString FID;
    bool FFlagged = false;
    std::unique_ptr<TContentItem> FNewItem;
};

// Brisquel: an RSS channel mirrored into the data source. After each refresh the data source
// holds the feed's posts in the feed's order, followed by any it refused to remove (on air or
// up next), which go at a later refresh. Posts staying in the feed keep their items.
// IDs that differ only in letter case name one post, as in the data source; an ID repeated in
// one answer keeps the place of its first post.
class TBrisquelSource : public TFeedSource {
public:
    TBrisquelSource();

    // Forgets the mirror, so the next refresh adds every post anew.
    void ClearAllItems() override;

    // The mirror's entries, in the order they were put in.
    const std::vector<std::unique_ptr<TBrisquelItem>>& ActiveList() const { return FActiveList; }

protected:
    static void ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading);
    // The mirror step over the posts of a whole reading; a reading that stopped changes nothing.
    void MergeItems(IDataSource& Link, TItems& Items, bool ReadWhole) override;

private:
    // Brings the data source in line with the posts just read.
    void Mirror(TBaseDataSource& Source);

    std::vector<std::unique_ptr<TBrisquelItem>> FActiveList;
    std::vector<std::unique_ptr<TBrisquelItem>> FNewList;
};
