#pragma once
#include "content/TItemGates.h"
#include "moderation/TFilteredPosts.h"
#include "moderation/TPostFilter.h"

#include <QString>
#include <QUuid>

class TBaseDataSource;
class TContentItem;

// The program's filters and what they dropped: one object, made at start-up, a gate of the host.
// Arriving posts that a filter drops are kept in Filtered(); Release puts one into its source; a
// take is refused when the item breaks a filter now. Main thread only.
class TModerationFilters : public IItemGate {
public:
    TModerationFilters();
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
    // false when the post or the source is gone.
    bool Release(const QUuid& Source, const QString& ID);
    // Saves the filters; a failure is logged and shown in Error.
    bool Save(QString& Error);

private:
    TPostFilter FFilter;
    TFilteredPosts FFiltered;
};

// The program's filters; nullptr before RegisterModerationFilters and after UnregisterModerationFilters.
TModerationFilters* ModerationFilters();
// Makes the program's filters from "Filters.xml" and adds them to the gates of the host of the
// moment; a second call changes nothing.
void RegisterModerationFilters();
// Takes the filters out of the host's gates and frees them; call before the host goes.
void UnregisterModerationFilters();
