#pragma once
#include "gvengine/TgvRuntime.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLabel;

// The engine's output window: the program output, live, above a row of the project's scene names
// (lit red while a scene is on air) and a panel of GPI buttons for boards 1-2 x pins 1-8
// (pressed = input active). Keys 1-8 work as the pins of board 1 and Ctrl+1-8 as those of board 2,
// held as long as the key is. It can be made as small as a quarter of the design size; the
// picture keeps its aspect and the names and pins keep a size read from across the room. Owned by
// its engine, which deletes it.
class TgvOutputWindow : public QWidget {
    Q_OBJECT
public:
    // Opens where and as large as it was last (user settings "gvTallis"/"WindowStates").
    TgvOutputWindow(IgvEngineControl* Engine, std::shared_ptr<const TgvRuntime> Runtime);
    // Remembers its place and size.
    ~TgvOutputWindow() override;
    void SaveGeometry() const;
    // Whether it opened where it was last.
    bool HasStoredPlace() const { return FHasStoredPlace; }
    // Moves and sizes it to cover none of Keep, on any screen, shrunk when it must be; gives up the
    // first of Keep, then the next, when no place leaves them all uncovered.
    void PlaceAvoiding(QList<QRect> Keep);

protected:
    void hideEvent(QHideEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    // The button of a GPI key, or nullptr for any other key.
    class QPushButton* ButtonOfKey(const QKeyEvent* Event) const;
    // Lights the names of the scenes on air; nothing when that did not change.
    void UpdateSceneNames();

    IgvEngineControl* FEngine;
    std::shared_ptr<const TgvRuntime> FRuntime;
    QWidget* FPicture;
    QList<QLabel*> FSceneNames;
    QStringList FScenesOnAir;
    QTimer FRepaint;
    bool FHasStoredPlace = false;
};
