#pragma once
#include "content/TItemGates.h"
#include "moderation/TFilteredPosts.h"
#include "moderation/TPostFilter.h"

#include <QString>
#include <QUuid>

#include <memory>

class TBaseDataSource;
class TListFileSaver;
class TModeration;
class TSaveStatus;
class TContentItem;

// The program's filters and what they dropped: one object, made at start-up, a gate of the host.
// Arriving posts that a filter drops are kept in Filtered(); Release puts one into its source; a
// take is refused when the item breaks a filter now. Main thread only.
class TModerationFilters : public IItemGate {
public:
    // Status shows failed saves; nullptr: the saver keeps its own, which logs.
    explicit TModerationFilters(TSaveStatus* Status = nullptr);
    ~TModerationFilters() override;

    QString RefuseArrival(TBaseDataSource& Source, const TContentItem& Item) override;
    QString RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take) override;

    TPostFilter& Filter() { return FFilter; }
    TFilteredPosts& Filtered() { return FFiltered; }

    // The rule an item arriving in Source breaks, after which it is kept in Filtered(); empty when
    // it passes.
    QString CheckArrival(TBaseDataSource& Source, const TContentItem& Item);
    // The rule an item about to go to air breaks; empty when it may air.
    QString CheckTake(TBaseDataSource& Source, const TContentItem& Item);

    // Lets the dropped post ID pass its source's filters from now on and puts it into the source;
    // false when the post or the source is gone. DecidedBy goes to the as-run log (empty: this seat's
    // operator).
    bool Release(const QUuid& Source, const QString& ID, const QString& DecidedBy = {});
    // Saves the filters now; a failure is shown in Error, and the save is tried again in the
    // background until it succeeds.
    bool Save(QString& Error);
    // Writes "Filters.xml" in the background; it tells whether a change waits for the disk, and why.
    TListFileSaver& Saver() { return *FSaver; }
    // The moderation that notes releases and shares global filter changes; nullptr, the default,
    // does neither. It must be unset before it goes.
    TModeration* Moderation() const { return FModeration; }
    void SetModeration(TModeration* Moderation) { FModeration = Moderation; }

private:
    TPostFilter FFilter;
    TFilteredPosts FFiltered;
    std::unique_ptr<TListFileSaver> FSaver;
    TModeration* FModeration = nullptr;
};

// The program's filters; nullptr before RegisterModerationFilters and after UnregisterModerationFilters.
TModerationFilters* ModerationFilters();
// Makes the program's filters from "Filters.xml" and adds them to the gates of the host of the
// moment; a second call changes nothing.
void RegisterModerationFilters();
// Takes the filters out of the host's gates and frees them; call before the host goes.
void UnregisterModerationFilters();
