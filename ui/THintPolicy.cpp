#include "ui/THintPolicy.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

THintPolicy::THintPolicy(QObject* Parent)
    : QObject(Parent)
{
}

QString THintPolicy::Wrap(const QString& Text, const QFont& Font, int Width)
{
    QStringList lines;
    for (const QString& paragraph : Text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, Font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(Width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

bool THintPolicy::Show(QWidget* Widget, QHelpEvent* Event, const QString& Text, const QRect& Area)
{
    if (Text.isEmpty())
        return false;
    if (Text == QLatin1String(" ")) {
        QToolTip::hideText();
        return true;
    }
    // The hint window's frame, margins and indent come on top of the text, with room for rounding.
    const int chrome
        = 2 * Widget->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, Widget) + 12;
    QString shown = Wrap(Text, QToolTip::font(), MaxWidth - chrome);
    // Hints show what was typed or received (a post's text), never markup of it.
    if (Qt::mightBeRichText(shown))
        shown = QStringLiteral("<p style=\"white-space:pre\">") + shown.toHtmlEscaped()
            + QStringLiteral("</p>");
    QToolTip::showText(Event->globalPos(), shown, Widget, Area, HideAfterMs);
    return true;
}

bool THintPolicy::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::ToolTip || !Watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(Watched);
    auto* help = static_cast<QHelpEvent*>(Event);
    if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        return index.isValid()
            && Show(widget, help, index.data(Qt::ToolTipRole).toString(), view->visualRect(index));
    }
    return Show(widget, help, widget->toolTip(), QRect());
}
