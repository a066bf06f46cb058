#include "ui/TfrmEditText.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TfrmEditText::TfrmEditText(QWidget* Parent)
    : QDialog(Parent, Qt::Tool)
    , FMemo(new QPlainTextEdit(this))
    , FFitLabel(new QLabel(this))
    , FCountLabel(new QLabel(this))
{
    setSizeGripEnabled(true);
    resize(420, 160);
    FMemo->setObjectName(QStringLiteral("memoText"));
    QFont font = FMemo->font();
    font.setPixelSize(15);
    FMemo->setFont(font);
    FMemo->installEventFilter(this);
    auto* buttons = new QDialogButtonBox(this);
    FOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    FOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FMemo, &QPlainTextEdit::textChanged, this, &TfrmEditText::OnTextChanged);
    FCountLabel->setObjectName(QStringLiteral("lblCharactersLeft"));
    FCountLabel->setToolTip(QStringLiteral("Enter starts a new line; Ctrl+Enter takes OK"));
    FFitLabel->setObjectName(QStringLiteral("lblFit"));
    FFitLabel->setWordWrap(true);
    FFitLabel->hide();
    FFitTimer.setSingleShot(true);
    FFitTimer.setInterval(150);
    connect(&FFitTimer, &QTimer::timeout, this, &TfrmEditText::CheckFit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMemo);
    layout->addWidget(FCountLabel);
    layout->addWidget(FFitLabel);
    layout->addWidget(buttons);
    OnTextChanged();
}

void TfrmEditText::OnTextChanged()
{
    const QString text = FMemo->toPlainText();
    const int excess = int(text.size()) - MaxLength;
    if (excess > 0) {
        // Cut the end of what was just typed or pasted (it ends at the cursor), so that the text
        // after the cursor stays; a text set whole keeps its beginning.
        QSignalBlocker block(FMemo);
        QTextCursor cursor = FMemo->textCursor();
        if (cursor.position() >= excess) {
            cursor.setPosition(cursor.position() - excess, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            FMemo->setTextCursor(cursor);
        } else {
            FMemo->setPlainText(text.left(MaxLength));
            FMemo->moveCursor(QTextCursor::End);
        }
    }
    const int left = MaxLength - int(FMemo->toPlainText().size());
    QString count
        = left == 1 ? QStringLiteral("1 character left") : QStringLiteral("%1 characters left").arg(left);
    if (excess > 0)
        count += QStringLiteral(": the text was cut to %1 characters").arg(MaxLength);
    FCountLabel->setText(count);
    QPalette palette = FCountLabel->palette();
    palette.setColor(QPalette::WindowText, excess > 0 ? QColor(205, 30, 30) : palette.color(QPalette::Text));
    FCountLabel->setPalette(palette);
    FOK->setEnabled(!FMemo->toPlainText().trimmed().isEmpty());
    if (FChecker)
        FFitTimer.start();
}

void TfrmEditText::ShowFit(TFitJobMaker MakeJob, gvPtr<IgvTextMeasure> Measure)
{
    FMakeJob = std::move(MakeJob);
    FChecker = std::make_unique<TFitChecker>(std::move(Measure));
    FChecker->SetOnAnswers([this](std::vector<TFitAnswer>& Answers) { OnFitAnswers(Answers); });
    FFitLabel->show();
    CheckFit();
}

void TfrmEditText::CheckFit()
{
    TFitJob job = FMakeJob(Result());
    FFitKey = job.Key;
    FChecker->Submit({ std::move(job) });
}

void TfrmEditText::OnFitAnswers(std::vector<TFitAnswer>& Answers)
{
    // Only the answer to the text as it stands counts; earlier ones are on their way out.
    const auto current = std::find_if(Answers.rbegin(), Answers.rend(),
        [this](const TFitAnswer& Answer) { return Answer.Fit->Key == FFitKey; });
    if (current == Answers.rend())
        return;
    const TItemFit& fit = *current->Fit;
    QString text;
    QColor colour;
    switch (fit.State) {
    case fitFits:
        text = QStringLiteral("Fits");
        colour = QColor(20, 120, 40);
        break;
    case fitProblem:
        text = QStringLiteral("\u26A0 ") + fit.Problems().join(QStringLiteral("; "));
        colour = QColor(205, 30, 30);
        break;
    case fitUnknown:
        text = QStringLiteral("Fit unknown: the engine cannot say");
        colour = QColor(110, 110, 110);
        break;
    }
    FFitLabel->setText(text);
    QPalette palette = FFitLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    FFitLabel->setPalette(palette);
}

QString TfrmEditText::Result() const
{
    QString text = FMemo->toPlainText().trimmed();
    text.remove(QStringLiteral("\r\n"));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

bool TfrmEditText::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FMemo && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        // Enter is a new line, as in any memo; Ctrl+Enter takes OK.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            if (FOK->isEnabled())
                accept();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmEditText::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FMemo->setFocus();
    FMemo->moveCursor(QTextCursor::End);
}

bool TfrmEditText::Execute(QWidget* Parent, const QString& Title, QString& Value, TFitJobMaker MakeJob,
    gvPtr<IgvTextMeasure> Measure)
{
    TfrmEditText dialog(Parent);
    dialog.setWindowTitle(Title);
    dialog.FMemo->setPlainText(Value);
    if (MakeJob)
        dialog.ShowFit(std::move(MakeJob), std::move(Measure));
    const bool ok = dialog.exec() == QDialog::Accepted;
    Value = dialog.Result();
    return ok;
}
