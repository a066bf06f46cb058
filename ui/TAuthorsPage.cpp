#include "ui/TAuthorsPage.h"

#include "moderation/TModeration.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TAuthorsPage::TAuthorsPage(TModeration* Moderation, QWidget* Parent)
    : QWidget(Parent)
    , FModeration(Moderation)
    , FNetwork(new QLineEdit(this))
    , FHandle(new QLineEdit(this))
{
    FNetwork->setObjectName(QStringLiteral("editNetwork"));
    FNetwork->setPlaceholderText(QStringLiteral("every network"));
    FHandle->setObjectName(QStringLiteral("editHandle"));
    FHandle->setPlaceholderText(QStringLiteral("@handle"));
    auto* authorForm = new QFormLayout;
    authorForm->addRow(QStringLiteral("Network:"), FNetwork);
    authorForm->addRow(QStringLiteral("Handle:"), FHandle);
    auto* lists = new QHBoxLayout;
    lists->addWidget(CreateList(TAuthorList::akBlocked, QStringLiteral("Blocked Authors")));
    lists->addWidget(CreateList(TAuthorList::akTrusted, QStringLiteral("Trusted Authors")));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(authorForm);
    layout->addLayout(lists, 1);

    TModeration* moderation = FModeration;
    setEnabled(moderation != nullptr);
    if (moderation) {
        Fill(FBlocked, moderation->Authors().List(TAuthorList::akBlocked));
        Fill(FTrusted, moderation->Authors().List(TAuthorList::akTrusted));
    }
}

QWidget* TAuthorsPage::CreateList(TAuthorList::TKind Kind, const QString& Caption)
{
    auto* group = new QGroupBox(Caption, this);
    auto* table = new QTableWidget(0, 2, group);
    table->setObjectName(
        Kind == TAuthorList::akBlocked ? QStringLiteral("tblBlocked") : QStringLiteral("tblTrusted"));
    table->setHorizontalHeaderLabels({ QStringLiteral("Network"), QStringLiteral("Handle") });
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    (Kind == TAuthorList::akBlocked ? FBlocked : FTrusted) = table;
    auto* add = new QPushButton(QStringLiteral("Add"), group);
    auto* remove = new QPushButton(QStringLiteral("Remove"), group);
    connect(add, &QPushButton::clicked, this, [this, Kind] { AddAuthor(Kind); });
    connect(remove, &QPushButton::clicked, this, [this, Kind] { RemoveSelected(Kind); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(table);
    layout->addLayout(buttons);
    return group;
}

void TAuthorsPage::Fill(QTableWidget* Table, const QList<TAuthor>& Authors)
{
    Table->setRowCount(0);
    for (const TAuthor& author : Authors) {
        const int row = Table->rowCount();
        Table->insertRow(row);
        Table->setItem(row, 0, new QTableWidgetItem(author.Network));
        Table->setItem(row, 1, new QTableWidgetItem(author.Handle));
    }
}

QList<TAuthor> TAuthorsPage::Authors(TAuthorList::TKind Kind) const
{
    const QTableWidget* table = Table(Kind);
    QList<TAuthor> authors;
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto text = [table, row](int Column) {
            const QTableWidgetItem* cell = table->item(row, Column);
            return cell ? cell->text().trimmed() : QString();
        };
        const TAuthor author { text(0), text(1) };
        if (!author.IsEmpty())
            authors << author;
    }
    return authors;
}

void TAuthorsPage::AddAuthor(TAuthorList::TKind Kind)
{
    const TAuthor author { FNetwork->text().trimmed(), FHandle->text().trimmed() };
    QList<TAuthor> authors = Authors(Kind);
    if (author.IsEmpty() || authors.contains(author))
        return;
    authors << author;
    Fill(Table(Kind), authors);
    FHandle->clear();
}

void TAuthorsPage::RemoveSelected(TAuthorList::TKind Kind)
{
    QTableWidget* table = Table(Kind);
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    QList<int> numbers;
    for (const QModelIndex& index : rows)
        numbers << index.row();
    std::sort(numbers.begin(), numbers.end(), std::greater<int>());
    for (int row : numbers)
        table->removeRow(row);
}

void TAuthorsPage::Apply()
{
    TModeration* moderation = FModeration;
    if (!moderation)
        return;
    for (const TAuthorList::TKind kind : { TAuthorList::akBlocked, TAuthorList::akTrusted }) {
        const QList<TAuthor> edited = Authors(kind);
        const QList<TAuthor> listed = moderation->Authors().List(kind);
        for (const TAuthor& author : listed)
            if (!edited.contains(author))
                moderation->UnlistAuthor(kind, author);
        // New entries go through the moderation, so they are logged and applied to every list.
        for (const TAuthor& author : edited) {
            if (kind == TAuthorList::akBlocked)
                moderation->BlockAuthor(author);
            else
                moderation->TrustAuthor(author);
        }
    }
}
