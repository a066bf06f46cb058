#include "ui/TfrmEditText.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmEditText::TfrmEditText(QWidget* Parent)
    : QDialog(Parent, Qt::Tool)
    , FMemo(new QPlainTextEdit(this))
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
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMemo);
    layout->addWidget(buttons);
    OnTextChanged();
}

void TfrmEditText::OnTextChanged()
{
    const QString text = FMemo->toPlainText();
    if (text.size() > MaxLength) {
        // Cut what was typed or pasted beyond the limit; the cursor stays at the end.
        QSignalBlocker block(FMemo);
        FMemo->setPlainText(text.left(MaxLength));
        FMemo->moveCursor(QTextCursor::End);
    }
    FOK->setEnabled(!FMemo->toPlainText().trimmed().isEmpty());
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
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier) {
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

bool TfrmEditText::Execute(QWidget* Parent, const QString& Title, QString& Value)
{
    TfrmEditText dialog(Parent);
    dialog.setWindowTitle(Title);
    dialog.FMemo->setPlainText(Value);
    const bool ok = dialog.exec() == QDialog::Accepted;
    Value = dialog.Result();
    return ok;
}
