#include "gvengine/TgvPaintList.h"

#include <QHash>
#include <QPainter>
#include <QStaticText>

TgvPaintList::TgvPaintList(const QTransform& Base)
{
    FState.Transform = Base;
}

void TgvPaintList::Save()
{
    FSaved.push_back(FState);
}

void TgvPaintList::Restore()
{
    if (FSaved.empty())
        return;
    FState = std::move(FSaved.back());
    FSaved.pop_back();
}

void TgvPaintList::Translate(const QPointF& Offset)
{
    FState.Transform = QTransform::fromTranslate(Offset.x(), Offset.y()) * FState.Transform;
}

void TgvPaintList::Scale(double Factor)
{
    FState.Transform = QTransform::fromScale(Factor, Factor) * FState.Transform;
}

void TgvPaintList::ClipRect(const QRectF& Rect)
{
    FState.Clips.push_back({ FState.Transform, Rect });
}

TgvPaintList::TItem& TgvPaintList::Add(TKind Kind)
{
    TItem& item = FItems.emplace_back();
    item.Kind = Kind;
    item.State = FState;
    return item;
}

void TgvPaintList::AddRect(const QRectF& Box, const QBrush& Brush, double Radius)
{
    TItem& item = Add(ikRect);
    item.Box = Box;
    item.Brush = Brush;
    item.Radius = Radius;
}

void TgvPaintList::AddImage(const QRectF& Box, const QImage& Image)
{
    TItem& item = Add(ikImage);
    item.Box = Box;
    item.Image = Image;
}

void TgvPaintList::AddText(const QFont& Font, const QColor& Color, const QColor& Shadow,
    const QPointF& ShadowOffset, std::vector<TTextLine> Lines)
{
    TItem& item = Add(ikText);
    item.Font = Font;
    item.Color = Color;
    item.Shadow = Shadow;
    item.ShadowOffset = ShadowOffset;
    item.Lines = std::move(Lines);
}

void TgvPaintList::PaintText(QPainter& Painter, const TItem& Item)
{
    // Prepared glyphs belong to the thread that prepared them, so each thread keeps its own; a
    // crawl brings new texts all the time, so the cache starts again when it grows large.
    thread_local QHash<QString, QStaticText> prepared;
    if (prepared.size() > 1024)
        prepared.clear();
    const QString fontKey = Item.Font.key() + QLatin1Char('\n');
    Painter.setFont(Item.Font);
    const auto draw = [&](const QColor& Color, const QPointF& Offset) {
        Painter.setPen(Color);
        for (const TTextLine& line : Item.Lines) {
            auto at = prepared.find(fontKey + line.Text);
            if (at == prepared.end()) {
                QStaticText text(line.Text);
                text.setTextFormat(Qt::PlainText);
                text.prepare(QTransform(), Item.Font);
                at = prepared.insert(fontKey + line.Text, text);
            }
            Painter.drawStaticText(line.TopLeft + Offset, *at);
        }
    };
    if (Item.Shadow.isValid())
        draw(Item.Shadow, Item.ShadowOffset);
    draw(Item.Color, QPointF());
}

void TgvPaintList::Paint(QPainter& Painter) const
{
    Painter.save();
    for (const TItem& item : FItems) {
        Painter.setClipping(false);
        for (const TClip& clip : item.State.Clips) {
            Painter.setTransform(clip.Transform);
            Painter.setClipRect(clip.Rect, Qt::IntersectClip);
        }
        Painter.setTransform(item.State.Transform);
        Painter.setOpacity(item.State.Opacity);
        switch (item.Kind) {
        case ikRect:
            Painter.setPen(Qt::NoPen);
            Painter.setBrush(item.Brush);
            if (item.Radius > 0)
                Painter.drawRoundedRect(item.Box, item.Radius, item.Radius);
            else
                Painter.drawRect(item.Box);
            break;
        case ikImage:
            Painter.drawImage(item.Box, item.Image);
            break;
        case ikText:
            PaintText(Painter, item);
            break;
        }
    }
    Painter.restore();
}
