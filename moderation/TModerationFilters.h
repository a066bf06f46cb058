#pragma once
#include "moderation/TFilteredPosts.h"
#include "moderation/TPostFilter.h"

#include <QString>
#include <QUuid>

class TBaseDataSource;
class TContentItem;

// The program's filters and what they dropped: one object, made at start-up. Arriving posts that a
// filter drops are kept in Filtered(); Release puts one into its source. Main thread only.
class TModerationFilters {
public:
    TModerationFilters();
    ~TModerationFilters();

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

// The program's filters; nullptr before RegisterModerationFilters and after the object went.
TModerationFilters* ModerationFilters();
// Makes the program's filters from "Filters.xml" (once; later calls change nothing).
void RegisterModerationFilters();
