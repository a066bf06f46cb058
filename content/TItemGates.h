#pragma once
#include "foundation/TEventLinks.h"

#include <QString>

#include <vector>

class TBaseDataSource;
class TContentItem;

// What took an item to air.
enum class TTakeKind { Operator, AutoPlay, GPI, ControlAPI };

struct TTake {
    TTakeKind Kind = TTakeKind::Operator;
    // The GPI input that took it, counted from 1 as the rules name them; 0 for other takes.
    int GPIBoard = 0;
    int GPIPin = 0;
    // The take names its item: a refused item airs nothing rather than the next candidate (the
    // operator's takes always do).
    bool NamedItem = false;
    // The taker knows the item does not fit and takes it anyway (the control API's "force").
    bool Forced = false;

    // "operator", "autoplay", "GPI 1/3" (board/pin) or "control API".
    QString Text() const;
};

// What libraries above the core use to keep items out of data sources or off air.
class IItemGate {
public:
    virtual ~IItemGate() = default;
    // Main thread, before an item a feed delivered enters Source (every feed's merge; not items
    // copied into playlists or loaded from files). A non-empty reason keeps it out; the gate keeps
    // what it drops if it wants to.
    virtual QString RefuseArrival(TBaseDataSource& Source, const TContentItem& Item) = 0;
    // Main thread, once every gate let Item in, right before it enters Source: a gate sets what it
    // decides about a new item on it (its approval). An item the source holds already keeps its
    // own state; only its content is refreshed.
    virtual void Admit(TBaseDataSource& Source, TContentItem& Item)
    {
        Q_UNUSED(Source);
        Q_UNUSED(Item);
    }
    // Main thread, as an item loaded from a list's file enters Source: a gate puts back what it
    // decided about the item before (its approval).
    virtual void Restore(TBaseDataSource& Source, TContentItem& Item)
    {
        Q_UNUSED(Source);
        Q_UNUSED(Item);
    }
    // Main thread, immediately before Item goes to air by any path. A non-empty reason: it does
    // not air.
    virtual QString RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take) = 0;
};

// The data of evTakeRefused.
struct TTakeRefusal {
    TBaseDataSource* Source = nullptr;
    const TContentItem* Item = nullptr;
    TTake Take;
    QString Reason;
};

// The gates of the program, asked in the order they were added. The host owns the one instance
// and hands it to those that use it. evTakeRefused (data: TTakeRefusal) goes to its links after a gate
// refused a take, once the refusal is logged. Main thread only.
class TItemGates {
public:
    // A gate added twice is asked once; the caller keeps ownership and removes it before it goes.
    void Add(IItemGate* Gate);
    // Unknown gates are ignored.
    void Remove(IItemGate* Gate);
    int Count() const { return int(FGates.size()); }
    IItemGate* Gate(int Index) const { return FGates[size_t(Index)]; }

    // The first gate's reason to keep Item out of Source; empty when every gate lets it in (and
    // then each gate has admitted it).
    QString Arrive(TBaseDataSource& Source, TContentItem& Item);
    // Every gate restores what it decided about Item, loaded from a list's file into Source.
    void Restore(TBaseDataSource& Source, TContentItem& Item);
    // The first gate's reason to keep Item off air; empty when every gate lets it air. A refusal is
    // logged and announced.
    QString RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take);

    TEventLinks* EventLinks() { return &FEventLinks; }

private:
    std::vector<IItemGate*> FGates;
    TEventLinks FEventLinks;
};
