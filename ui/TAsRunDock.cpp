#include "ui/TAsRunDock.h"

#include "app/gsEvents.h"
#include "moderation/TModeration.h"

#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The columns of the dock: the log's own, the time in local time only.
const QStringList Columns { QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Scene"),
    QStringLiteral("Data Source"), QStringLiteral("Author"), QStringLiteral("Text"),
    QStringLiteral("Taken By"), QStringLiteral("Detail") };

} // namespace

TAsRunDock::TAsRunDock(QWidget* Parent)
    : QDockWidget(QStringLiteral("As-Run"), Parent)
    , FTable(new QTableWidget(0, int(Columns.size())))
    , FFrom(new QDateTimeEdit)
    , FTo(new QDateTimeEdit)
{
    setObjectName(QStringLiteral("DockPanelAsRun"));
    FTable->setHorizontalHeaderLabels(Columns);
    FTable->verticalHeader()->hide();
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->horizontalHeader()->setStretchLastSection(true);
    FTable->setColumnWidth(0, 90);
    FTable->setColumnWidth(5, 300);
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateTimeEdit* edit : { FFrom, FTo }) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
    }
    FFrom->setObjectName(QStringLiteral("editFrom"));
    FTo->setObjectName(QStringLiteral("editTo"));
    FFrom->setDateTime(now.date().startOfDay());
    FTo->setDateTime(now.addSecs(3600));
    auto* export_ = new QPushButton(QStringLiteral("&Export..."));
    export_->setObjectName(QStringLiteral("btnExport"));
    connect(export_, &QPushButton::clicked, this, &TAsRunDock::OnExport);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("From:")));
    range->addWidget(FFrom);
    range->addWidget(new QLabel(QStringLiteral("To:")));
    range->addWidget(FTo);
    range->addWidget(export_);
    range->addStretch();
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FTable, 1);
    layout->addLayout(range);
    setWidget(body);

    TModeration* moderation = TModeration::Instance();
    setEnabled(moderation != nullptr);
    if (moderation) {
        ShowDay(now.date());
        moderation->AsRun().EventLinks()->Add(TEventLink::Of<&TAsRunDock::OnAsRunEvent>(this));
    }
}

TAsRunDock::~TAsRunDock()
{
    if (TModeration* moderation = TModeration::Instance())
        moderation->AsRun().EventLinks()->Remove(TEventLink::Of<&TAsRunDock::OnAsRunEvent>(this));
}

void TAsRunDock::ShowDay(QDate Day)
{
    FDay = Day;
    FTable->setRowCount(0);
    for (const TAsRunEntry& entry : TAsRunLog::ReadDay(Day))
        AddRow(entry);
}

void TAsRunDock::AddRow(const TAsRunEntry& Entry)
{
    const int row = FTable->rowCount();
    FTable->insertRow(row);
    const QStringList cells { Entry.Time.toLocalTime().toString(QStringLiteral("HH:mm:ss")), Entry.Event,
        Entry.Scene, Entry.Source, Entry.Author, Entry.Text, Entry.TakenBy, Entry.Detail };
    for (int column = 0; column < cells.size(); ++column)
        FTable->setItem(row, column, new QTableWidgetItem(cells[column]));
}

void TAsRunDock::OnAsRunEvent(int State, void* Data)
{
    if (State != evAsRunEntry)
        return;
    const auto& entry = *static_cast<const TAsRunEntry*>(Data);
    // After midnight the dock shows the new day, which the new entry starts.
    if (entry.Time.toLocalTime().date() != FDay) {
        FDay = entry.Time.toLocalTime().date();
        FTable->setRowCount(0);
    }
    AddRow(entry);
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
    QString error;
    if (!ExportTo(fileName, error))
        QMessageBox::warning(this, windowTitle(),
            QStringLiteral("The as-run log could not be exported to %1: %2").arg(fileName, error));
}
