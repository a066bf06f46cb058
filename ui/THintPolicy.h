#pragma once
#include <QObject>

class QFont;
class QHelpEvent;
class QWidget;

// The program's hints (tool tips): a hint whose text is a single space is not shown, a hint stays
// up to HideAfterMs and its window is at most MaxWidth pixels wide, longer texts wrapping onto more
// lines. Applies to every widget's own hint and to the hints of list cells. Install on the
// application; main thread only.
class THintPolicy : public QObject {
public:
    static constexpr int HideAfterMs = 30000;
    static constexpr int MaxWidth = 600;

    explicit THintPolicy(QObject* Parent = nullptr);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Text broken into lines of at most Width pixels in Font (a word longer than a line is split).
    static QString Wrap(const QString& Text, const QFont& Font, int Width);
    // Shows Text for Widget under these rules; false when Qt's own handling should go on.
    static bool Show(QWidget* Widget, QHelpEvent* Event, const QString& Text, const QRect& Area);
};
