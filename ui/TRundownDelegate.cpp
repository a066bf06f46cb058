#include "ui/TRundownDelegate.h"

#include "content/TItemFit.h"
#include "engine/TfrmPreview.h"
#include "ui/TRundownModel.h"
#include "ui/TViewTheme.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

// The classic colour dialog's integer HLS arithmetic, so the banded rows come out exactly as the
// operators know them.
constexpr int HLSMax = 240;
constexpr int RGBMax = 255;

struct THLS {
    int H, L, S;
};

THLS RGBToHLS(int R, int G, int B)
{
    const int cMax = std::max({ R, G, B });
    const int cMin = std::min({ R, G, B });
    THLS hls;
    hls.L = ((cMax + cMin) * HLSMax + RGBMax) / (2 * RGBMax);
    if (cMax == cMin) {
        hls.S = 0;
        hls.H = HLSMax * 2 / 3;
        return hls;
    }
    const int sum = cMax + cMin;
    const int diff = cMax - cMin;
    if (hls.L <= HLSMax / 2)
        hls.S = (diff * HLSMax + sum / 2) / sum;
    else
        hls.S = (diff * HLSMax + (2 * RGBMax - sum) / 2) / (2 * RGBMax - sum);
    const int rDelta = ((cMax - R) * (HLSMax / 6) + diff / 2) / diff;
    const int gDelta = ((cMax - G) * (HLSMax / 6) + diff / 2) / diff;
    const int bDelta = ((cMax - B) * (HLSMax / 6) + diff / 2) / diff;
    if (R == cMax)
        hls.H = bDelta - gDelta;
    else if (G == cMax)
        hls.H = HLSMax / 3 + rDelta - bDelta;
    else
        hls.H = 2 * HLSMax / 3 + gDelta - rDelta;
    if (hls.H < 0)
        hls.H += HLSMax;
    if (hls.H > HLSMax)
        hls.H -= HLSMax;
    return hls;
}

int HueToRGB(int N1, int N2, int Hue)
{
    if (Hue < 0)
        Hue += HLSMax;
    if (Hue > HLSMax)
        Hue -= HLSMax;
    if (Hue < HLSMax / 6)
        return N1 + ((N2 - N1) * Hue + HLSMax / 12) / (HLSMax / 6);
    if (Hue < HLSMax / 2)
        return N2;
    if (Hue < HLSMax * 2 / 3)
        return N1 + ((N2 - N1) * (HLSMax * 2 / 3 - Hue) + HLSMax / 12) / (HLSMax / 6);
    return N1;
}

QColor HLSToRGB(const THLS& Hls)
{
    const auto channel = [](int Value) { return std::clamp(Value, 0, RGBMax); };
    if (Hls.S == 0) {
        const int grey = channel(Hls.L * RGBMax / HLSMax);
        return QColor(grey, grey, grey);
    }
    const int magic2 = Hls.L <= HLSMax / 2 ? (Hls.L * (HLSMax + Hls.S) + HLSMax / 2) / HLSMax
                                           : Hls.L + Hls.S - (Hls.L * Hls.S + HLSMax / 2) / HLSMax;
    const int magic1 = 2 * Hls.L - magic2;
    return QColor(channel((HueToRGB(magic1, magic2, Hls.H + HLSMax / 3) * RGBMax + HLSMax / 2) / HLSMax),
        channel((HueToRGB(magic1, magic2, Hls.H) * RGBMax + HLSMax / 2) / HLSMax),
        channel((HueToRGB(magic1, magic2, Hls.H - HLSMax / 3) * RGBMax + HLSMax / 2) / HLSMax));
}

// The marker of an item waiting for approval, and of a rejected one, in the state column.
const QColor PendingMark(196, 110, 0);
const QColor RejectedMark(120, 40, 40);
// The fit column's warning sign, and its "unknown".
const QColor FitWarning(205, 30, 30);
const QColor FitUnknown(110, 110, 110);
// How much of the text colour an undecided item keeps: its row reads as dimmed.
constexpr int UndecidedAlpha = 110;
const QColor FocusFrame(70, 100, 140);

QColor StateColor(TContentStatus Status)
{
    switch (Status) {
    case csOnAir:
        return ColorFromBGR(194);
    case csCued:
        return ColorFromBGR(29184);
    case csUpNext:
        return ColorFromBGR(26336);
    case csIdle:
        break;
    }
    return Qt::black;
}

} // namespace

QColor ShiftLightness(const QColor& Color, int Delta)
{
    THLS hls = RGBToHLS(Color.red(), Color.green(), Color.blue());
    hls.L = std::clamp(hls.L + Delta, 0, 255);
    return HLSToRGB(hls);
}

TRundownDelegate::TRundownDelegate(TRundownModel* Model, QObject* Parent)
    : QStyledItemDelegate(Parent)
    , FModel(Model)
{
    SetRowColor(0);
}

void TRundownDelegate::SetRowColor(int RowColor)
{
    const QColor base = RowColor >= 0 && RowColor < RowColorCount ? ColorFromBGR(RowColorTable[RowColor])
                                                                  : ColorFromBGR(RowColorTable[0]);
    FEven = ShiftLightness(base, 6);
    FOdd = ShiftLightness(base, -6);
}

const QPixmap& TRundownDelegate::FloatIcon()
{
    // A small balloon on a string: drawn once, shared by every rundown.
    static const QPixmap icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.drawLine(QPointF(8, 10.5), QPointF(8, 15.5));
        painter.setBrush(QColor(64, 120, 190));
        painter.setPen(QPen(QColor(30, 60, 110), 1));
        painter.drawEllipse(QRectF(3.5, 0.5, 9, 10));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 150));
        painter.drawEllipse(QRectF(5.5, 2.5, 3, 3));
        return pixmap;
    }();
    return icon;
}

void TRundownDelegate::paint(
    QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const TContentItem* item = FModel->Item(Index.row());
    const bool selected = Option.state & QStyle::State_Selected;
    const TViewTheme* theme = TViewTheme::Instance();
    const QColor background
        = selected ? theme->SelectedRow() : theme->Surface(Index.row() % 2 ? FOdd : FEven);
    Painter->fillRect(Option.rect, background);
    if (!item)
        return;
    const int column = Index.column();
    if (column == TRundownModel::colFloated) {
        if (item->Floated())
            Painter->drawPixmap(
                Option.rect.left() + Option.rect.width() / 2 - 8, Option.rect.top() + 4, FloatIcon());
    } else {
        const QString text = TRundownModel::CellText(*item, column, FModel->Now(), FModel->Moderation());
        if (!text.isEmpty()) {
            QColor colour = item->Floated() ? theme->FloatedText() : theme->Text();
            if (item->Approval() != apApproved)
                colour.setAlpha(UndecidedAlpha);
            if (column == TRundownModel::colState)
                colour = theme->Legible(item->Status() != csIdle ? StateColor(item->Status())
                        : item->Approval() == apPending          ? PendingMark
                        : item->Approval() == apRejected         ? RejectedMark
                                                                 : theme->Text(),
                    background);
            else if (column == TRundownModel::colFit)
                colour
                    = theme->Legible(item->Fit()->State == fitProblem ? FitWarning : FitUnknown, background);
            const QRect rect = Option.rect.adjusted(2, 0, -2, 0);
            Painter->setPen(colour);
            Painter->setFont(Option.font);
            Painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                Option.fontMetrics.elidedText(text, Qt::ElideRight, rect.width()));
        }
    }
    if (Option.state & QStyle::State_HasFocus) {
        // The focused row gets a thin frame along its top and bottom edges.
        Painter->setPen(FocusFrame);
        Painter->drawLine(Option.rect.topLeft(), Option.rect.topRight());
        Painter->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
    }
}

QSize TRundownDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const
{
    return QSize(Option.rect.width(), FRowHeight);
}

TRundownHeader::TRundownHeader(QWidget* Parent)
    : QHeaderView(Qt::Horizontal, Parent)
{
    setSectionsMovable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TRundownHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const
{
    const TViewTheme* theme = TViewTheme::Instance();
    QLinearGradient gradient(Rect.topLeft(), Rect.bottomLeft());
    gradient.setColorAt(0, theme->Surface(ColorFromBGR(12698049)));
    gradient.setColorAt(1, theme->Surface(ColorFromBGR(10921638)));
    Painter->fillRect(Rect, gradient);
    Painter->setPen(theme->Surface(ColorFromBGR(8026746)));
    Painter->drawLine(Rect.topRight(), Rect.bottomRight());
    Painter->drawLine(Rect.bottomLeft(), Rect.bottomRight());
    const QRect text = Rect.adjusted(4, 0, -4, 0);
    Painter->setPen(theme->Text());
    Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        fontMetrics().elidedText(
            model() ? model()->headerData(LogicalIndex, Qt::Horizontal).toString() : QString(),
            Qt::ElideRight, text.width()));
}
