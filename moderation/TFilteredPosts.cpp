#include "moderation/TFilteredPosts.h"

#include "content/TContentItem.h"

#include <algorithm>

bool TFilteredPosts::Keep(
    const QUuid& Source, const TContentItem& Item, const QString& Rule, const QDateTime& WhenUtc)
{
    std::deque<TFilteredPost>& posts = FPosts[Source];
    const auto same = std::find_if(posts.begin(), posts.end(), [&](const TFilteredPost& Post) {
        return Post.Item->ID().compare(Item.ID(), Qt::CaseInsensitive) == 0;
    });
    if (same != posts.end()) {
        // The rule may have changed since; the post keeps its place.
        if (same->Rule != Rule) {
            same->Rule = Rule;
            emit Changed(Source);
        }
        return false;
    }
    auto copy = std::make_shared<TContentItem>();
    copy->Assign(Item, true);
    posts.push_front({ std::move(copy), Rule, WhenUtc });
    if (posts.size() > size_t(Capacity))
        posts.pop_back();
    emit Changed(Source);
    return true;
}

const std::deque<TFilteredPost>& TFilteredPosts::Posts(const QUuid& Source) const
{
    static const std::deque<TFilteredPost> none;
    const auto found = FPosts.find(Source);
    return found == FPosts.end() ? none : found->second;
}

std::unique_ptr<TContentItem> TFilteredPosts::Take(const QUuid& Source, const QString& ID)
{
    const auto list = FPosts.find(Source);
    if (list == FPosts.end())
        return nullptr;
    std::deque<TFilteredPost>& posts = list->second;
    const auto found = std::find_if(posts.begin(), posts.end(),
        [&](const TFilteredPost& Post) { return Post.Item->ID().compare(ID, Qt::CaseInsensitive) == 0; });
    if (found == posts.end())
        return nullptr;
    auto item = std::make_unique<TContentItem>();
    item->Assign(*found->Item, true);
    posts.erase(found);
    emit Changed(Source);
    return item;
}
