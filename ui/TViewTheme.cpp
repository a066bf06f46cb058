/*
 * Switches the whole application between its own style and a dark Fusion look, and gives out
 * colours that suit the scheme in force. SetDark stores the choice, swaps style and palette and
 * then emits Changed, on which the sheets given to FollowSheet are built again. The colour methods
 * read FDark at the moment of the call, so a caller that keeps a colour has to ask again after
 * Changed.
 */
#include "ui/TViewTheme.h"

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString DarkThemeKey = QStringLiteral("View/darkTheme");

QSettings WindowStates()
{
    return QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates"));
}

QPalette DarkPalette()
{
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(225, 225, 225);
    const QColor disabled(125, 125, 125);
    const QColor highlight(45, 105, 170);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(58, 58, 62));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 90, 90));
    palette.setColor(QPalette::Light, QColor(75, 75, 80));
    palette.setColor(QPalette::Midlight, QColor(62, 62, 66));
    palette.setColor(QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(QPalette::Dark, QColor(25, 25, 27));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Link, QColor(110, 170, 240));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group sets the active, inactive and disabled colours together, so the
    // greyed text has to come after the lines above.
    for (const QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText })
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

} // namespace

TViewTheme* TViewTheme::Instance()
{
    // Held by pointer and not deleted, so no destructor runs at exit, when QApplication may be
    // gone already.
    static TViewTheme* theme = new TViewTheme;
    return theme;
}

bool TViewTheme::RememberedDark()
{
    return WindowStates().value(DarkThemeKey, false).toBool();
}

void TViewTheme::SetDark(bool Dark)
{
    // Stored before the early return: SetDark(false) in a light session still replaces a
    // remembered true.
    WindowStates().setValue(DarkThemeKey, Dark);
    if (Dark == FDark)
        return;
    FDark = Dark;
    if (Dark) {
        // Read before setStyle, which deletes the style it replaces. FDark starts false, so the
        // light branch runs only after this one has filled the name.
        FLightStyle = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(DarkPalette());
    } else {
        QApplication::setStyle(QStyleFactory::create(FLightStyle));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    emit Changed();
}

void TViewTheme::FollowSheet(QWidget* Widget, const std::function<QString(const TViewTheme&)>& Sheet)
{
    Widget->setStyleSheet(Sheet(*this));
    // Widget is the context of the connection, which therefore ends with it. Sheet is copied; what
    // it refers to must live as long as Widget.
    connect(
        this, &TViewTheme::Changed, Widget, [this, Widget, Sheet] { Widget->setStyleSheet(Sheet(*this)); });
}

QColor TViewTheme::Surface(const QColor& Designed) const
{
    if (!FDark)
        return Designed;
    // The designed colours are light: they become dark ones of the same hue, dark enough that
    // light text and the lightened tallies read on every one of them, and a coloured rundown
    // keeps its hue.
    const QColor hsl = Designed.toHsl();
    // Lightness 0 to 255 is squeezed into 28 to 53, so 200 becomes 48. A grey has hue -1, which
    // fromHsl accepts. Alpha is not carried over.
    return QColor::fromHsl(hsl.hslHue(), std::min(hsl.hslSaturation(), 120), 28 + hsl.lightness() / 10);
}

QColor TViewTheme::Text() const
{
    return FDark ? QColor(230, 230, 230) : QColor(Qt::black);
}

QColor TViewTheme::FloatedText() const
{
    return FDark ? QColor(160, 160, 160) : QColor(0x55, 0x55, 0x55);
}

QColor TViewTheme::SelectedRow() const
{
    return FDark ? QColor(40, 80, 130) : QColor(140, 165, 200);
}

QColor TViewTheme::Legible(const QColor& Designed, const QColor& Background) const
{
    if (!FDark)
        return Designed;
    const QColor hsl = Designed.toHsl();
    QColor colour = Designed;
    // The first pass keeps the designed lightness and later ones add 5 each, as 100, 105, 110,
    // until the contrast is enough. If it never is, the last step tried, between 251 and 255, is
    // returned.
    for (int lightness = hsl.lightness(); lightness <= 255 && Contrast(colour, Background) < MinimumContrast;
         lightness += 5)
        colour = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), std::min(lightness, 255));
    return colour;
}

double TViewTheme::Contrast(const QColor& First, const QColor& Second)
{
    const auto luminance = [](const QColor& Colour) {
        const auto linear = [](double Channel) {
            return Channel <= 0.04045 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(Colour.redF()) + 0.7152 * linear(Colour.greenF())
            + 0.0722 * linear(Colour.blueF());
    };
    const double first = luminance(First);
    const double second = luminance(Second);
    // The larger luminance goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}
