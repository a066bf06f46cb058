/*
 * Shows a picture, with optional outlines, in a paint box centred on a panel. Both are plain
 * widgets, so an event filter does their work: a resize of the panel places the paint box, and a
 * paint of the box draws the stored picture. The setters only store values and ask for a repaint.
 */
#include "engine/TfrmPreview.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

// The lowest byte is red: 0x0000FF gives pure red, 0xFF0000 pure blue.
QColor ColorFromBGR(quint32 Color)
{
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

TfrmPreview::TfrmPreview(QWidget* Parent)
    : QWidget(Parent)
    , FPanel(new QFrame(this))
    , FPaintBox(new QWidget(FPanel))
{
    FPanel->setObjectName(QStringLiteral("pnlPreview"));
    FPaintBox->setObjectName(QStringLiteral("PaintBox"));
    FPanel->setFrameShape(QFrame::Panel);
    FPanel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPanel);
    FPanel->installEventFilter(this);
    FPaintBox->installEventFilter(this);
    // 10921638 is 0xA6A6A6, a grey of 166 in each channel.
    SetColor(10921638);
}

void TfrmPreview::SetPicture(const QImage& Picture)
{
    FPicture = Picture;
    FPaintBox->update();
}

void TfrmPreview::ClearPicture()
{
    FPicture = QImage();
    FOutlines.clear();
    FPaintBox->update();
}

void TfrmPreview::SetOutlines(const QList<QRectF>& Boxes, const QSizeF& FrameSize)
{
    // An empty frame size drops the boxes, because painting divides by its width and height.
    FOutlines = FrameSize.isEmpty() ? QList<QRectF>() : Boxes;
    FFrameSize = FrameSize;
    FPaintBox->update();
}

void TfrmPreview::SetColor(quint32 Color)
{
    QPalette palette = FPanel->palette();
    const QColor colour = ColorFromBGR(Color);
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Light, colour);
    palette.setColor(QPalette::Dark, colour);
    FPanel->setPalette(palette);
}

void TfrmPreview::LayoutPreview()
{
    const QRect client = FPanel->contentsRect();
    // The tighter direction decides. A client area of 970 x 600 gives min(0.5, 0.546), so the box
    // is 960 x 540 at offset 5, 30.
    float scale = std::min(float(client.width() - 10) / 1920.0f, float(client.height() - 10) / 1080.0f);
    // A panel under 10 pixels would give a negative scale.
    scale = std::clamp(scale, 0.0f, 1.0f);
    FPreviewWidth = int(1920 * scale);
    FPreviewHeight = int(1080 * scale);
    FPaintBox->setGeometry(client.left() + (client.width() - FPreviewWidth) / 2,
        client.top() + (client.height() - FPreviewHeight) / 2, FPreviewWidth, FPreviewHeight);
}

bool TfrmPreview::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FPanel && Event->type() == QEvent::Resize) {
        LayoutPreview();
    } else if (Watched == FPaintBox && Event->type() == QEvent::Paint) {
        if (!FPicture.isNull()) {
            QPainter painter(FPaintBox);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(FPaintBox->rect(), FPicture, FPicture.rect());
            if (!FOutlines.isEmpty()) {
                // Maps frame pixels to the box: with a 1920 wide frame on a 960 wide box, x 400
                // lands at 200.
                painter.scale(
                    FPaintBox->width() / FFrameSize.width(), FPaintBox->height() / FFrameSize.height());
                // Three pixels wide on the paint box, whatever its scale.
                QPen pen(QColor(235, 20, 20), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
                pen.setCosmetic(true);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                for (const QRectF& box : FOutlines)
                    painter.drawRect(box);
            }
        }
        // The paint ends here, picture or not; a resize goes on to the panel itself.
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}
