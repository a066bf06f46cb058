#pragma once
#include <QFrame>
#include <QImage>
#include <QList>
#include <QRectF>

class QWidget;

// The preview of a rundown's cued item: a panel (pnlPreview) holding a 16:9 paint box that keeps
// the engine's 1920 x 1080 proportions, centred, never larger than full size. The rundown moves
// pnlPreview into its "Preview" panel.
class TfrmPreview : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPreview(QWidget* Parent = nullptr);

    void SetPicture(const QImage& Picture);
    // Clears the outlines too.
    void ClearPicture();
    // Outlines Boxes (in a frame of FrameSize, the engine's design pixels) in red over the picture:
    // the boxes a text runs out of. An empty list removes them.
    void SetOutlines(const QList<QRectF>& Boxes, const QSizeF& FrameSize);
    const QList<QRectF>& Outlines() const { return FOutlines; }
    // The panel's background in the 0x00BBGGRR form the settings store.
    void SetColor(quint32 Color);

    QFrame* pnlPreview() const { return FPanel; }
    QWidget* PaintBox() const { return FPaintBox; }
    const QImage& Picture() const { return FPicture; }

    // Places the paint box for the panel's current size.
    void LayoutPreview();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QFrame* FPanel;
    QWidget* FPaintBox;
    QImage FPicture;
    QList<QRectF> FOutlines;
    QSizeF FFrameSize;
    int FPreviewWidth = 0;
    int FPreviewHeight = 0;
};

// 0x00BBGGRR as a QColor.
QColor ColorFromBGR(quint32 Color);
