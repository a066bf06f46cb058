#pragma once
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <deque>

class TBaseDataSource;

// The change counter of the control API and the last Capacity events, so that a client that
// reconnects gets what it missed. The counter rises by one per event and starts at 0 with every
// start of the program, which Instance() tells apart. Main thread only.
class TChangeJournal {
public:
    static constexpr int Capacity = 10000;

    quint64 Counter() const { return FCounter; }
    QUuid Instance() const { return FInstance; }

    // Stamps Event with the next counter value ("counter"), keeps it and returns it stamped.
    QJsonObject Record(QJsonObject Event);
    // The events after Since, oldest first; false when some of them are no longer kept (or Since
    // lies ahead of the counter), so the client must read the state afresh.
    bool Since(quint64 Since, QList<QJsonObject>& Events) const;

    // The counter of the last change of the item ID of Source; 0 when none was seen since start.
    quint64 ItemCounter(const TBaseDataSource& Source, const QString& ID) const;
    void SetItemCounter(const TBaseDataSource& Source, const QString& ID, quint64 Counter);
    void ForgetItem(const TBaseDataSource& Source, const QString& ID);

private:
    static QString Key(const TBaseDataSource& Source, const QString& ID);

    quint64 FCounter = 0;
    QUuid FInstance = QUuid::createUuid();
    std::deque<QJsonObject> FEvents;
    QHash<QString, quint64> FItemCounters;
};
