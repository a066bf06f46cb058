#pragma once
#include <QColor>
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <iterator>

class TRundownModel;

// The row colours a rundown offers ("&No Color" .. "&Purple"), as 0x00BBGGRR.
inline constexpr quint32 RowColorTable[]
    = { 12763842, 11599871, 11777023, 16768185, 10932991, 13041606, 16763620 };
inline constexpr int RowColorCount = int(std::size(RowColorTable));

// Lightness on the 0 to 240 scale of the classic colour dialog: Delta is added to the
// lightness of Color (kept within 0 and 255) and the result converted back to RGB.
QColor ShiftLightness(const QColor& Color, int Delta);

// Paints the cells of a rundown straight from the items: banded row colours, the state colours,
// grey text for floated items, the float icon. It keeps nothing per row and builds no model
// values, so a viewport of rows paints without allocations beyond the elided text.
class TRundownDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TRundownDelegate(TRundownModel* Model, QObject* Parent = nullptr);

    // Picks the row colour; values outside the table draw plain grey rows.
    void SetRowColor(int RowColor);
    // The banded backgrounds: even rows lighter, odd rows darker.
    QColor EvenRowColor() const { return FEven; }
    QColor OddRowColor() const { return FOdd; }
    void SetRowHeight(int Height) { FRowHeight = Height; }
    int RowHeight() const { return FRowHeight; }

    void paint(
        QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

    // The icon of floated items.
    static const QPixmap& FloatIcon();

private:
    TRundownModel* FModel;
    QColor FEven;
    QColor FOdd;
    int FRowHeight = 25;
};

// The rundown's column header: a grey gradient with dark separators.
class TRundownHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TRundownHeader(QWidget* Parent = nullptr);

protected:
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
};
