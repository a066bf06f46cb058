#include "content/TItemGates.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/gsEvents.h"
#include "foundation/TmkLogFile.h"

#include <algorithm>

QString TTake::Text() const
{
    switch (Kind) {
    case TTakeKind::Operator:
        return QStringLiteral("operator");
    case TTakeKind::AutoPlay:
        return QStringLiteral("autoplay");
    case TTakeKind::GPI:
        return QStringLiteral("GPI %1/%2").arg(GPIBoard).arg(GPIPin);
    case TTakeKind::ControlAPI:
        return QStringLiteral("control API");
    }
    return QString();
}

void TItemGates::Add(IItemGate* Gate)
{
    if (Gate && std::find(FGates.begin(), FGates.end(), Gate) == FGates.end())
        FGates.push_back(Gate);
}

void TItemGates::Remove(IItemGate* Gate)
{
    std::erase(FGates, Gate);
}

QString TItemGates::Arrive(TBaseDataSource& Source, TContentItem& Item)
{
    for (IItemGate* gate : FGates) {
        const QString reason = gate->RefuseArrival(Source, Item);
        if (!reason.isEmpty())
            return reason;
    }
    for (IItemGate* gate : FGates)
        gate->Admit(Source, Item);
    return QString();
}

void TItemGates::Restore(TBaseDataSource& Source, TContentItem& Item)
{
    for (IItemGate* gate : FGates)
        gate->Restore(Source, Item);
}

QString TItemGates::RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take)
{
    for (IItemGate* gate : FGates) {
        const QString reason = gate->RefuseTake(Source, Item, Take);
        if (reason.isEmpty())
            continue;
        Log(QStringLiteral("%1: %2 did not take item %3 to air: %4")
                .arg(Source.Name(), Take.Text(), Item.ID(), reason));
        TTakeRefusal refusal { &Source, &Item, Take, reason };
        FEventLinks.Notify(evTakeRefused, &refusal);
        return reason;
    }
    return QString();
}
