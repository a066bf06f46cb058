#pragma once
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <QAbstractButton>
#include <QApplication>

#include <functional>
#include <memory>

namespace gvtest {

// Clicks the visible, enabled button of Window whose text (mnemonic removed) is Text; false when
// there is none.
inline bool ClickButton(QWidget* Window, const QString& Text)
{
    for (QAbstractButton* button : Window->findChildren<QAbstractButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == Text && button->isEnabled() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

// A whole host in a fresh application folder (no engine project), set as the process host.
struct THostFolder {
    TempAppFolder Home;
    std::unique_ptr<TTestHost> Host = std::make_unique<TTestHost>();
};

} // namespace gvtest
