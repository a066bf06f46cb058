#include "moderation/TModerationFilters.h"

#include "app/TgsHost.h"
#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TListFileSaver.h"
#include "content/TLiveDataSource.h"
#include "foundation/TmkLogFile.h"
#include "moderation/TModeration.h"

namespace {

std::unique_ptr<TModerationFilters>& Instance()
{
    static std::unique_ptr<TModerationFilters> filters;
    return filters;
}

} // namespace

TModerationFilters::TModerationFilters(TSaveStatus* Status)
    : FSaver(std::make_unique<TListFileSaver>(
        &TPostFilter::DefaultFileName,
        [this] { return std::make_unique<TBytesSnapshot>(FFilter.Document()); }, Status,
        QByteArrayLiteral("FiltersSave")))
{
    // What could be read of a damaged file is written anew; the file itself was moved aside.
    if (!FFilter.Load())
        FSaver->MarkChanged();
}

TModerationFilters::~TModerationFilters()
{
    if (FSaver->Pending())
        FSaver->SaveNow();
}

QString TModerationFilters::RefuseArrival(TBaseDataSource& Source, const TContentItem& Item)
{
    return CheckArrival(Source, Item);
}

QString TModerationFilters::RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake&)
{
    return CheckTake(Source, Item);
}

QString TModerationFilters::CheckArrival(TBaseDataSource& Source, const TContentItem& Item)
{
    const QString rule = FFilter.Check(Item, Source.GUID(), QDateTime::currentDateTimeUtc());
    if (!rule.isEmpty() && FFiltered.Keep(Source.GUID(), Item, rule, QDateTime::currentDateTimeUtc()))
        Log(QStringLiteral("Filtered from %1: %2 (%3)").arg(Source.Name(), Item.ID(), rule));
    return rule;
}

QString TModerationFilters::CheckTake(TBaseDataSource& Source, const TContentItem& Item)
{
    return FFilter.Check(Item, Source.GUID(), QDateTime::currentDateTimeUtc());
}

bool TModerationFilters::Release(const QUuid& Source, const QString& ID, const QString& DecidedBy)
{
    TLiveDataSource* source
        = gsHost()->DataSourceManager() ? gsHost()->DataSourceManager()->ByGUID(Source) : nullptr;
    if (!source)
        return false;
    std::unique_ptr<TContentItem> item = FFiltered.Take(Source, ID);
    if (!item)
        return false;
    FFilter.Release(Source, ID);
    FSaver->MarkChanged();
    Log(QStringLiteral("Released into %1: %2").arg(source->Name(), ID));
    if (TModeration* moderation = FModeration)
        moderation->NoteReleased(*source, *item, DecidedBy);
    source->Add(item.release());
    return true;
}

bool TModerationFilters::Save(QString& Error)
{
    if (FSaver->SaveNow())
        return true;
    Error = FSaver->LastError();
    return false;
}

TModerationFilters* ModerationFilters()
{
    return Instance().get();
}

void RegisterModerationFilters()
{
    if (Instance())
        return;
    Instance() = std::make_unique<TModerationFilters>(gsHost()->SaveStatus());
    gsHost()->ItemGates()->Add(Instance().get());
}

void UnregisterModerationFilters()
{
    if (Instance())
        gsHost()->ItemGates()->Remove(Instance().get());
    Instance().reset();
}
