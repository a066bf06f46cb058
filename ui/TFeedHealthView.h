#pragma once
#include <QColor>
#include <QDateTime>
#include <QString>

class TBaseDataSource;

// How the panels show a live source's feed health: a colour (green within two refresh periods,
// amber late or rate limited, red failing, grey never refreshed or automatic refresh off), a
// short label and the reason as a hint. Playlists and sources without a health model have none.
struct TFeedHealthView {
    bool Valid = false;
    QColor Colour;
    QString Label;
    QString Hint;
    // Rises with every report of the feed, so a view can skip repainting what did not change.
    quint64 Revision = 0;

    // The view of Source at Now.
    static TFeedHealthView Of(const TBaseDataSource* Source, const QDateTime& Now);
    // A filled circle in Colour, Size pixels square, for buttons, list cells and status lines.
    static class QIcon Lamp(const QColor& Colour, int Size = 14);
};
