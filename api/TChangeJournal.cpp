#include "api/TChangeJournal.h"

#include "content/TBaseDataSource.h"

QJsonObject TChangeJournal::Record(QJsonObject Event)
{
    Event.insert("counter", double(++FCounter));
    FEvents.push_back(Event);
    if (FEvents.size() > Capacity)
        FEvents.pop_front();
    return Event;
}

bool TChangeJournal::Since(quint64 Since, QList<QJsonObject>& Events) const
{
    Events.clear();
    if (Since > FCounter)
        return false;
    const quint64 oldestKept = FCounter - FEvents.size() + 1;
    if (Since + 1 < oldestKept)
        return false;
    for (auto it = FEvents.begin() + qsizetype(Since + 1 - oldestKept); it != FEvents.end(); ++it)
        Events.append(*it);
    return true;
}

QString TChangeJournal::Key(const TBaseDataSource& Source, const QString& ID)
{
    return Source.GUID().toString() + QLatin1Char('/') + ID.toLower();
}

quint64 TChangeJournal::ItemCounter(const TBaseDataSource& Source, const QString& ID) const
{
    return FItemCounters.value(Key(Source, ID));
}

void TChangeJournal::SetItemCounter(const TBaseDataSource& Source, const QString& ID, quint64 Counter)
{
    FItemCounters.insert(Key(Source, ID), Counter);
}

void TChangeJournal::ForgetItem(const TBaseDataSource& Source, const QString& ID)
{
    FItemCounters.remove(Key(Source, ID));
}
