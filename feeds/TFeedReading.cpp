/*
 * Cleans text by two fixed settings and gathers delivered posts in one list, which may outgrow the
 * limit between deliveries and is cut back when taken.
 */
#include "feeds/TFeedReading.h"

#include "content/TContentItem.h"
#include "feeds/StringUtils.h"

#include <utility>

TFeedReading::TFeedReading(bool StripHttp, bool StripNonAscii, int MaxPosts)
    : FStripHttp(StripHttp)
    , FStripNonAscii(StripNonAscii)
    , FMaxPosts(MaxPosts)
{
}

QString TFeedReading::CleanText(const QString& Text) const
{
    return Clean(FStripHttp ? StripHttpLinks(Text) : Text);
}

QString TFeedReading::Clean(const QString& Text) const
{
    return FStripNonAscii ? StripNonAsciiChars(Text) : Text;
}

void TFeedReading::Deliver(std::unique_ptr<TContentItem> Item)
{
    FItems.push_back(std::move(Item));
    // Dropped in batches, so a long answer costs no more than one move per post.
    if (FMaxPosts > 0 && FItems.size() >= 2 * size_t(FMaxPosts))
        DropEarlierPosts();
}

std::vector<std::unique_ptr<TContentItem>> TFeedReading::TakeItems()
{
    // With a limit of 3, up to five posts can be waiting here, since only the sixth triggers a cut
    // in Deliver.
    DropEarlierPosts();
    return std::exchange(FItems, {});
}

void TFeedReading::DropEarlierPosts()
{
    // The size test also keeps end() - FMaxPosts from pointing before the first post.
    if (FMaxPosts > 0 && FItems.size() > size_t(FMaxPosts))
        FItems.erase(FItems.begin(), FItems.end() - FMaxPosts);
}
