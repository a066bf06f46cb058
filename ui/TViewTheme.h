#pragma once
#include <QColor>
#include <QObject>

#include <functional>

class QWidget;

// The colours the operator works under: the designed grey scheme, or the dark theme of
// "View > Dark Theme" for dim control rooms (Qt's Fusion style with a dark palette). Widgets that
// paint fixed colours ask here and follow Changed(), so both schemes stay legible; the choice is
// remembered in the user's window states. Main thread only.
class TViewTheme : public QObject {
    Q_OBJECT
public:
    // The one theme of the application.
    static TViewTheme* Instance();

    bool IsDark() const { return FDark; }
    // Switches the whole application and remembers the choice; nothing when it is already so.
    void SetDark(bool Dark);
    // The choice remembered at the last switch (light when none was made).
    static bool RememberedDark();

    // A designed background as the theme shows it: itself in the light theme, a dark colour of
    // the same hue in the dark one.
    QColor Surface(const QColor& Designed) const;
    // Text drawn on such a surface.
    QColor Text() const;
    // The text of a floated item's row.
    QColor FloatedText() const;
    // The background of a selected row.
    QColor SelectedRow() const;
    // A coloured text (a tally, a marker) as the theme draws it over Background: the designed
    // colour in the light theme; in the dark one the same hue, lightened until it reads at a
    // contrast of at least MinimumContrast.
    QColor Legible(const QColor& Designed, const QColor& Background) const;
    // The contrast ratio of two colours by their relative luminance, 1 to 21.
    static double Contrast(const QColor& First, const QColor& Second);
    static constexpr double MinimumContrast = 4.5;

    // Gives Widget the style sheet Sheet makes, now and again at every switch of the theme.
    void FollowSheet(QWidget* Widget, const std::function<QString(const TViewTheme&)>& Sheet);

signals:
    void Changed();

private:
    TViewTheme() = default;

    bool FDark = false;
    // The style the application had before the dark theme replaced it.
    QString FLightStyle;
};
