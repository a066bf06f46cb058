#pragma once
#include "tests/support/WaitUntil.h"

#include <QScreen>
#include <QWidget>

// Saves what Window shows into File once it has had SettleMs to settle: previews render, repaints
// and status lines land.
inline bool ShootWindow(QWidget& Window, const QString& File, int SettleMs = 800)
{
    gvtest::WaitUntil([] { return false; }, SettleMs);
    return Window.screen()->grabWindow(Window.winId()).save(File);
}
