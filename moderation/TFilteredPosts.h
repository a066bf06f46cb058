#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <map>
#include <memory>

class TContentItem;

// A post a filter kept out of a data source, with the rule that matched.
struct TFilteredPost {
    std::shared_ptr<const TContentItem> Item;
    QString Rule;
    QDateTime WhenUtc;
};

// What the filters dropped, per data source: the last Capacity posts, newest first, so that none is
// lost and the operator can release one. A post a feed sends again is kept once. Main thread only.
class TFilteredPosts : public QObject {
    Q_OBJECT
public:
    static constexpr int Capacity = 1000;

    // Keeps a copy of Item; true when it was not kept already (a feed sends the same post on every
    // refresh). The oldest post goes when there are more than Capacity.
    bool Keep(const QUuid& Source, const TContentItem& Item, const QString& Rule, const QDateTime& WhenUtc);
    const std::deque<TFilteredPost>& Posts(const QUuid& Source) const;
    // Takes the post with this ID (letter case ignored) out of the list; nullptr when it is not there.
    std::unique_ptr<TContentItem> Take(const QUuid& Source, const QString& ID);

signals:
    // The list of Source changed.
    void Changed(const QUuid& Source);

private:
    std::map<QUuid, std::deque<TFilteredPost>> FPosts;
};
