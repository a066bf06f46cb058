#pragma once
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QTransform>
#include <vector>

class QPainter;

// What a frame of the engine shows, resolved: each object's transform, opacity, clip and content
// as laid out when the list was made. The engine fills it on the main thread; Paint draws it on
// any thread, since the list shares nothing that the main thread changes.
class TgvPaintList {
public:
    struct TTextLine {
        QPointF TopLeft; // design pixels
        QString Text;
    };

    // Records under Base, the transform that maps the design onto the target.
    explicit TgvPaintList(const QTransform& Base = QTransform());

    // The painter-like state the items take.
    void Save();
    void Restore();
    void Translate(const QPointF& Offset);
    void Scale(double Factor);
    void SetOpacity(double Opacity) { FState.Opacity = Opacity; }
    double Opacity() const { return FState.Opacity; }
    const QTransform& Transform() const { return FState.Transform; }
    // Intersects the clip with Rect under the current transform.
    void ClipRect(const QRectF& Rect);

    void AddRect(const QRectF& Box, const QBrush& Brush, double Radius);
    void AddImage(const QRectF& Box, const QImage& Image);
    void AddText(const QFont& Font, const QColor& Color, const QColor& Shadow, const QPointF& ShadowOffset,
        std::vector<TTextLine> Lines);

    bool IsEmpty() const { return FItems.empty(); }
    // Draws the items in order; the painter's own transform and clip are replaced while it does.
    void Paint(QPainter& Painter) const;

private:
    struct TClip {
        QTransform Transform;
        QRectF Rect;
    };
    struct TState {
        QTransform Transform;
        double Opacity = 1;
        std::vector<TClip> Clips;
    };
    enum TKind { ikRect, ikImage, ikText };
    struct TItem {
        TKind Kind;
        TState State;
        QRectF Box;
        QBrush Brush;
        double Radius = 0;
        QImage Image;
        QFont Font;
        QColor Color;
        QColor Shadow;
        QPointF ShadowOffset;
        std::vector<TTextLine> Lines;
    };

    TItem& Add(TKind Kind);
    static void PaintText(QPainter& Painter, const TItem& Item);

    TState FState;
    std::vector<TState> FSaved;
    std::vector<TItem> FItems;
};
