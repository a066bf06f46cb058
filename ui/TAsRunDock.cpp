#include "ui/TAsRunDock.h"

#include "content/gsEvents.h"
#include "moderation/TModeration.h"
#include "team/TTeamStore.h"
#include "ui/TAsRunModel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TAsRunDock::TAsRunDock(TModeration* Moderation, QWidget* Parent)
    : QDockWidget(QStringLiteral("As-Run"), Parent)
    , FModeration(Moderation)
    , FModel(new TAsRunModel(this))
    , FTable(new QTableView)
    , FFrom(new QDateTimeEdit)
    , FTo(new QDateTimeEdit)
    , FScope(new QComboBox)
{
    setObjectName(QStringLiteral("DockPanelAsRun"));
    FTable->setModel(FModel);
    FTable->verticalHeader()->hide();
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->horizontalHeader()->setStretchLastSection(true);
    FTable->setColumnWidth(TAsRunModel::colTime, 90);
    FTable->setColumnWidth(TAsRunModel::colText, 300);
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateTimeEdit* edit : { FFrom, FTo }) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
    }
    FFrom->setObjectName(QStringLiteral("editFrom"));
    FTo->setObjectName(QStringLiteral("editTo"));
    FFrom->setDateTime(now.date().startOfDay());
    FTo->setDateTime(now.addSecs(3600));
    auto* exportButton = new QPushButton(QStringLiteral("&Export..."));
    exportButton->setObjectName(QStringLiteral("btnExport"));
    connect(exportButton, &QPushButton::clicked, this, &TAsRunDock::OnExport);
    FScope->setObjectName(QStringLiteral("cbAsRunScope"));
    FScope->addItems({ QStringLiteral("This seat"), QStringLiteral("Every seat") });
    FScope->setToolTip(
        QStringLiteral("Every seat of the team: the entries between From and To in the team database"));
    connect(FScope, &QComboBox::currentIndexChanged, this, &TAsRunDock::ShowScope);
    for (QDateTimeEdit* edit : { FFrom, FTo })
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (EverySeat())
                ShowScope();
        });
    auto* range = new QHBoxLayout;
    range->addWidget(FScope);
    range->addWidget(new QLabel(QStringLiteral("From:")));
    range->addWidget(FFrom);
    range->addWidget(new QLabel(QStringLiteral("To:")));
    range->addWidget(FTo);
    range->addWidget(exportButton);
    range->addStretch();
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FTable, 1);
    layout->addLayout(range);
    setWidget(body);

    TModeration* moderation = FModeration;
    setEnabled(moderation != nullptr);
    if (moderation)
        moderation->AsRun().EventLinks()->Add(TEventLink::Of<&TAsRunDock::OnAsRunEvent>(this));
}

TAsRunDock::~TAsRunDock()
{
    if (TModeration* moderation = FModeration)
        moderation->AsRun().EventLinks()->Remove(TEventLink::Of<&TAsRunDock::OnAsRunEvent>(this));
}

void TAsRunDock::showEvent(QShowEvent* Event)
{
    QDockWidget::showEvent(Event);
    if (!FDay.isValid() && FModeration)
        ShowDay(QDate::currentDate());
}

void TAsRunDock::ShowDay(QDate Day)
{
    FDay = Day;
    FModel->SetEntries(TAsRunLog::ReadDay(Day));
    FTable->scrollToBottom();
}

bool TAsRunDock::EverySeat() const
{
    return FScope->currentIndex() == 1 && TTeamStore::Instance();
}

void TAsRunDock::ShowScope()
{
    if (!EverySeat()) {
        ShowDay(QDate::currentDate());
        return;
    }
    QPointer<TAsRunDock> dock(this);
    TTeamStore::Instance()->ReadAsRun(FFrom->dateTime().toUTC(), FTo->dateTime().toUTC(), true,
        [dock](const QList<TTeamAsRunRow>& Rows, const QString& Error) {
            if (!dock || !dock->EverySeat())
                return;
            QList<TAsRunEntry> entries;
            for (TTeamAsRunRow row : Rows) {
                // The seat stands before what took the item, so the columns stay as they are.
                row.Entry.TakenBy = QStringLiteral("@%1 %2").arg(row.Seat, row.Entry.TakenBy).trimmed();
                entries << row.Entry;
            }
            dock->FModel->SetEntries(entries);
            dock->FTable->scrollToBottom();
            dock->setWindowTitle(Error.isEmpty() ? QStringLiteral("As-Run")
                                                 : QStringLiteral("As-Run (every seat: %1)").arg(Error));
        });
}

void TAsRunDock::OnAsRunEvent(int State, void* Data)
{
    // Until the dock is first shown, the entries wait in the file; every seat's are read anew.
    if (State != evAsRunEntry || !FDay.isValid() || EverySeat())
        return;
    const auto& entry = *static_cast<const TAsRunEntry*>(Data);
    // After midnight the dock shows the new day, which the new entry starts.
    if (entry.Time.toLocalTime().date() != FDay) {
        FDay = entry.Time.toLocalTime().date();
        FModel->SetEntries({});
    }
    FModel->Append(entry);
    FTable->scrollToBottom();
}

bool TAsRunDock::ExportTo(const QString& FileName, QString& Error) const
{
    return TAsRunLog::Export(
        TAsRunLog::Read(FFrom->dateTime().toUTC(), FTo->dateTime().toUTC()), FileName, Error);
}

void TAsRunDock::OnExport()
{
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Export As-Run"),
        QStringLiteral("asrun-export.csv"), QStringLiteral("CSV files (*.csv)"));
    if (fileName.isEmpty())
        return;
    if (EverySeat()) {
        QPointer<TAsRunDock> dock(this);
        TTeamStore::Instance()->ReadAsRun(FFrom->dateTime().toUTC(), FTo->dateTime().toUTC(), true,
            [dock, fileName](const QList<TTeamAsRunRow>& Rows, const QString& Error) {
                QString error = Error;
                if ((error.isEmpty() && TTeamStore::Export(Rows, fileName, error)) || !dock)
                    return;
                QMessageBox::warning(dock, dock->windowTitle(),
                    QStringLiteral("The show's as-run log could not be exported to %1: %2")
                        .arg(fileName, error));
            });
        return;
    }
    QString error;
    if (!ExportTo(fileName, error))
        QMessageBox::warning(this, windowTitle(),
            QStringLiteral("The as-run log could not be exported to %1: %2").arg(fileName, error));
}
