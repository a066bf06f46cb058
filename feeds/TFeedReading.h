#pragma once
#include <QString>

#include <memory>
#include <vector>

class TContentItem;

// One reading of a feed's answer: the cleaning settings copied from the source when the reading
// was set up, and the posts read so far. A reading touches nothing of its source, so it may run
// on a worker thread while the source changes its settings or goes away.
class TFeedReading {
public:
    // MaxPosts above 0 keeps only the last MaxPosts posts (a data source that keeps its newest
    // MaxPosts items would drop the earlier ones again at once); 0 keeps every post.
    TFeedReading(bool StripHttp, bool StripNonAscii, int MaxPosts = 0);

    // Strip http links when StripHttp is on, then non-ASCII data when StripNonAscii is on.
    QString CleanText(const QString& Text) const;
    // Strip non-ASCII data when StripNonAscii is on.
    QString Clean(const QString& Text) const;
    // Keeps a post for the data source, in reading order.
    void Deliver(std::unique_ptr<TContentItem> Item);
    // Hands over the posts kept, in reading order, and forgets them.
    std::vector<std::unique_ptr<TContentItem>> TakeItems();

private:
    void DropEarlierPosts();

    bool FStripHttp;
    bool FStripNonAscii;
    int FMaxPosts;
    std::vector<std::unique_ptr<TContentItem>> FItems;
};
