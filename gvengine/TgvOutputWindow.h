#pragma once
#include "TgvRuntime.h"

#include <QTimer>
#include <QWidget>
#include <memory>

// The engine's output window: the program output, live, above a panel of GPI buttons for boards
// 1-2 x pins 1-8 (pressed = input active). Owned by its engine, which deletes it.
class TgvOutputWindow : public QWidget {
    Q_OBJECT
public:
    TgvOutputWindow(IgvEngineControl* Engine, std::shared_ptr<const TgvRuntime> Runtime);

private:
    IgvEngineControl* FEngine;
    std::shared_ptr<const TgvRuntime> FRuntime;
    QWidget* FPicture;
    QTimer FRepaint;
};
