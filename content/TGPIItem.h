#pragma once
#include <QString>
#include <QUuid>

class TXML;

// What a GPI rule does when its input fires. An ordinal outside gaAnimateOn .. gaPollReset has no
// name and no effect; the poll actions act only on a poll source.
enum TGPIAction : int {
    gaAnimateOn,
    gaAutoPlayOn,
    gaAutoPlayOff,
    gaToggleAutoPlay,
    gaAnimateOff,
    gaAdvance,
    gaRefresh,
    gaPollOpen,
    gaPollClose,
    gaPollReset,
    gaMAX
};

// The name the operator sees for an action; the empty text for an ordinal outside the actions.
QString GPIActionName(int Action);

// One GPI rule: an input of a board (both counted from 1) and the action on a data source.
class TGPIItem {
public:
    void Assign(const TGPIItem& Item);
    // Reads "action", "board", "pin" (0 when missing or not a number) and "datasource" (the zero
    // GUID when it does not parse) from the children of the element at the reader's position.
    void LoadFromXML(TXML& Xml);
    // Writes the four children at the writer's position.
    void SaveToXML(TXML& Xml) const;

    TGPIAction Action() const { return FAction; }
    void SetAction(TGPIAction Value) { FAction = Value; }
    int Board() const { return FBoard; }
    void SetBoard(int Value) { FBoard = Value; }
    int Pin() const { return FPin; }
    void SetPin(int Value) { FPin = Value; }
    QUuid DataSource() const { return FDataSource; }
    void SetDataSource(const QUuid& Value) { FDataSource = Value; }

private:
    TGPIAction FAction = gaAnimateOn;
    int FBoard = 0;
    int FPin = 0;
    QUuid FDataSource;
};
