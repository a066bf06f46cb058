#include "ui/TRundownModeration.h"

#include "app/TgsHost.h"
#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/gsEvents.h"
#include "moderation/TModeration.h"
#include "ui/TRundownModel.h"
#include "ui/TViewTheme.h"
#include "ui/TfrmRundown.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace {

// How long the reason of a refused take stays on the status line.
constexpr int RefusalShownSecs = 30;

} // namespace

TRundownModeration::TRundownModeration(TfrmRundown* Rundown, TModeration* Moderation)
    : QObject(Rundown)
    , FRundown(Rundown)
    , FModeration(Moderation)
{
    const auto make = [this](QAction*& Action, const char* Name, const QString& Caption,
                          const QKeySequence& Key, void (TRundownModeration::*Handler)()) {
        Action = new QAction(Caption, FRundown);
        Action->setObjectName(QLatin1String(Name));
        Action->setShortcut(Key);
        Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        FRundown->addAction(Action);
        connect(Action, &QAction::triggered, this, Handler);
    };
    make(
        actionApprove, "actionApprove", QStringLiteral("Approve"), Qt::Key_A, &TRundownModeration::OnApprove);
    make(actionReject, "actionReject", QStringLiteral("Reject"), Qt::Key_R, &TRundownModeration::OnReject);
    make(actionBlockAuthor, "actionBlockAuthor", QStringLiteral("Block Author..."), Qt::Key_B,
        &TRundownModeration::OnBlockAuthor);
    make(actionTrustAuthor, "actionTrustAuthor", QStringLiteral("Trust Author"), {},
        &TRundownModeration::OnTrustAuthor);
    actionShowRejected = new QAction(QStringLiteral("Show rejected"), FRundown);
    actionShowRejected->setObjectName(QStringLiteral("actionShowRejected"));
    actionShowRejected->setCheckable(true);
    connect(actionShowRejected, &QAction::toggled, this, &TRundownModeration::UpdateRows);

    cbRequireApproval = new QCheckBox(QStringLiteral("Require approval"));
    cbRequireApproval->setObjectName(QStringLiteral("cbRequireApproval"));
    lblModeration = new QLabel;
    lblModeration->setObjectName(QStringLiteral("lblModeration"));
    lblModeration->setContentsMargins(6, 2, 6, 2);
    lblModeration->hide();

    const TRundownModel* model = FRundown->Model();
    for (const auto signal : { &TRundownModel::rowsInserted, &TRundownModel::rowsRemoved })
        connect(model, signal, this, &TRundownModeration::UpdateRows);
    connect(model, &TRundownModel::modelReset, this, &TRundownModeration::UpdateRows);
    connect(model, &TRundownModel::dataChanged, this, &TRundownModeration::UpdateRows);
    gsHost()->ItemGates()->EventLinks()->Add(TEventLink::Of<&TRundownModeration::OnGatesEvent>(this));
    SourceChanged(nullptr);
}

TRundownModeration::~TRundownModeration()
{
    gsHost()->ItemGates()->EventLinks()->Remove(TEventLink::Of<&TRundownModeration::OnGatesEvent>(this));
}

bool TRundownModeration::ShowRejected() const
{
    return actionShowRejected->isChecked();
}

void TRundownModeration::SourceChanged(TBaseDataSource* Source)
{
    FSource = Source;
    FRefusal.clear();
    const bool running = FModeration != nullptr;
    for (QAction* action :
        { actionApprove, actionReject, actionBlockAuthor, actionTrustAuthor, actionShowRejected })
        action->setVisible(running && Source);
    cbRequireApproval->setVisible(running && Source && !Source->IsPlaylist());
    UpdateRows();
}

void TRundownModeration::AddToMenu(QMenu* Menu)
{
    if (!FModeration || !FSource)
        return;
    const bool selected = !FRundown->SelectedItems().isEmpty();
    for (QAction* action : { actionApprove, actionReject, actionBlockAuthor, actionTrustAuthor })
        action->setEnabled(selected);
    Menu->addSeparator();
    Menu->addActions({ actionApprove, actionReject, actionBlockAuthor, actionTrustAuthor });
    Menu->addSeparator();
    Menu->addAction(actionShowRejected);
}

bool TRundownModeration::ConfirmPlay(TContentItem* Item)
{
    TModeration* moderation = FModeration;
    if (!moderation || !FSource || !Item || Item->Approval() == apApproved)
        return true;
    const QString state = Item->Approval() == apRejected ? QStringLiteral("was rejected")
                                                         : QStringLiteral("has not been approved");
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
        QStringLiteral("This item %1.\r\n\r\nApprove it and play it now?").arg(state),
        QMessageBox::Yes | QMessageBox::No, FRundown);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return false;
    moderation->Approve(*FSource, *Item);
    return true;
}

void TRundownModeration::OnApprove()
{
    DecideSelected(&TModeration::Approve);
}

void TRundownModeration::OnReject()
{
    DecideSelected(&TModeration::Reject);
}

void TRundownModeration::DecideSelected(
    void (TModeration::*Decide)(TBaseDataSource&, TContentItem&, const QString&))
{
    TModeration* moderation = FModeration;
    if (!moderation || !FSource)
        return;
    const QList<TContentItem*> selected = FRundown->SelectedItems();
    if (selected.isEmpty())
        return;
    // Chosen before the decision, which may hide a rejected row.
    const QString next
        = NextPendingID([&selected](const TContentItem& Item) { return selected.contains(&Item); });
    for (TContentItem* item : selected)
        (moderation->*Decide)(*FSource, *item, moderation->OperatorWords());
    UpdateRows();
    SelectID(next);
}

QString TRundownModeration::NextPendingID(const std::function<bool(const TContentItem&)>& Leaves) const
{
    const TRundownModel* model = FRundown->Model();
    const QList<TContentItem*> selected = FRundown->SelectedItems();
    const int rows = model->rowCount();
    const int last = selected.isEmpty() ? -1 : model->RowOf(selected.last());
    for (int step = 1; step <= rows; ++step) {
        const int row = (last + step) % rows;
        const TContentItem* item = model->Item(row);
        if (item && item->Approval() == apPending && !Leaves(*item)
            && !FRundown->List()->isRowHidden(row, QModelIndex()))
            return item->ID();
    }
    return QString();
}

void TRundownModeration::SelectID(const QString& ID)
{
    if (TContentItem* item = ID.isEmpty() || !FSource ? nullptr : FSource->ByID(ID))
        FRundown->ShowItem(item);
}

void TRundownModeration::OnBlockAuthor()
{
    TModeration* moderation = FModeration;
    const QList<TContentItem*> selected = FRundown->SelectedItems();
    if (!moderation || !FSource || selected.isEmpty())
        return;
    QStringList names;
    QList<TAuthor> authors;
    for (const TContentItem* item : selected) {
        const TAuthor author = TAuthor::Of(*item);
        if (!author.IsEmpty() && !authors.contains(author)) {
            authors << author;
            names << author.Text();
        }
    }
    if (authors.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
        QStringLiteral(
            "Block %1?\r\n\r\nTheir posts leave every data source and playlist and are kept out from now on.")
            .arg(names.join(QStringLiteral(", "))),
        QMessageBox::Yes | QMessageBox::No, FRundown);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    const QString next
        = NextPendingID([&authors](const TContentItem& Item) { return authors.contains(TAuthor::Of(Item)); });
    // The items may go with the first block: the authors were read before.
    for (const TAuthor& author : authors)
        moderation->BlockAuthor(author, FSource);
    UpdateRows();
    SelectID(next);
}

void TRundownModeration::OnTrustAuthor()
{
    TModeration* moderation = FModeration;
    if (!moderation || !FSource)
        return;
    for (TContentItem* item : FRundown->SelectedItems())
        moderation->TrustAuthor(TAuthor::Of(*item), FSource, item);
    UpdateRows();
}

void TRundownModeration::UpdateRows()
{
    FPending = FApproved = FRejected = 0;
    const TRundownModel* model = FRundown->Model();
    const bool showRejected = ShowRejected();
    for (int row = 0; row < model->rowCount(); ++row) {
        const TContentItem* item = model->Item(row);
        const TApproval approval = item ? item->Approval() : apApproved;
        (approval == apPending ? FPending : approval == apRejected ? FRejected : FApproved)++;
        const bool hidden = approval == apRejected && !showRejected;
        if (FRundown->List()->isRowHidden(row, QModelIndex()) != hidden)
            FRundown->List()->setRowHidden(row, QModelIndex(), hidden);
    }
    UpdateStatusLine();
    FRundown->UpdatePanelCaption();
}

void TRundownModeration::UpdateStatusLine()
{
    if (FRefusal.size() && FRefusalTime.secsTo(QDateTime::currentDateTimeUtc()) > RefusalShownSecs)
        FRefusal.clear();
    const bool shown = FModeration && FSource
        && (FSource->Config().RequireApproval || FPending || FRejected || !FRefusal.isEmpty());
    lblModeration->setVisible(shown);
    if (!shown)
        return;
    QString text = QStringLiteral("Pending %1 \u00B7 Approved %2 \u00B7 Rejected %3")
                       .arg(FPending)
                       .arg(FApproved)
                       .arg(FRejected);
    if (!FRefusal.isEmpty())
        text += QStringLiteral(" \u00B7 <span style=\"color:%1\">Not taken to air: %2</span>")
                    .arg(TViewTheme::Instance()
                             ->Legible(
                                 QColor(0xB0, 0x00, 0x00), lblModeration->palette().color(QPalette::Window))
                             .name(),
                        FRefusal.toHtmlEscaped());
    if (lblModeration->text() != text)
        lblModeration->setText(text);
}

void TRundownModeration::OnGatesEvent(int State, void* Data)
{
    if (State != evTakeRefused)
        return;
    const auto& refusal = *static_cast<const TTakeRefusal*>(Data);
    if (refusal.Source != FSource)
        return;
    FRefusal = refusal.Reason;
    FRefusalTime = QDateTime::currentDateTimeUtc();
    UpdateStatusLine();
    QTimer::singleShot((RefusalShownSecs + 1) * 1000, this, &TRundownModeration::UpdateStatusLine);
}
