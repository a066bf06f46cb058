#include "ui/TSaveWarningBar.h"

#include "content/TSaveStatus.h"
#include "team/TTeamSeat.h"

#include <QLabel>

TSaveWarningBar::TSaveWarningBar(TSaveStatus* Status, QWidget* Parent)
    : QToolBar(QStringLiteral("Save Warning"), Parent)
    , FStatus(Status)
    , FLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("tbSaveWarning"));
    setMovable(false);
    setFloatable(false);
    // Not the operator's to switch off: it goes when the files can be written again.
    toggleViewAction()->setVisible(false);
    setStyleSheet(QStringLiteral("QToolBar#tbSaveWarning { background: #C0392B; border: none; }"
                                 "QLabel { color: white; font-weight: bold; padding: 4px 8px; }"));
    FLabel->setObjectName(QStringLiteral("lblSaveWarning"));
    FLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addWidget(FLabel);
    if (Status)
        connect(Status, &TSaveStatus::Changed, this, &TSaveWarningBar::Refresh);
    if (TTeamSeat* seat = TTeamSeat::Instance())
        connect(seat, &TTeamSeat::Changed, this, &TSaveWarningBar::Refresh);
    Refresh();
}

QString TSaveWarningBar::Text() const
{
    return FLabel->text();
}

void TSaveWarningBar::setVisible(bool)
{
    QToolBar::setVisible(!FLabel->text().isEmpty());
}

void TSaveWarningBar::Refresh()
{
    QStringList lines;
    for (const TSaveStatus::TProblem& problem :
        FStatus ? FStatus->Problems() : QList<TSaveStatus::TProblem>()) {
        const bool folder = problem.Path.endsWith(u'/');
        QString line = (folder ? QStringLiteral("Cannot write to the folder %1: %2.")
                               : QStringLiteral("Cannot save %1: %2."))
                           .arg(problem.Path, problem.Reason);
        if (!folder)
            line += problem.LastSaved.isValid()
                ? QStringLiteral(" Last saved %1.")
                      .arg(problem.LastSaved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                : QStringLiteral(" Not saved since the program started.");
        lines << line;
    }
    if (TTeamSeat* seat = TTeamSeat::Instance(); seat && !seat->Warning().isEmpty())
        lines << seat->Warning();
    FLabel->setText(lines.join(u'\n'));
    setVisible(true);
}
