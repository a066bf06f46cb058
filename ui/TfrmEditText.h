#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The small tool window in which the operator rewrites an item's text: at most 200 characters,
// one line when it comes back. "&OK" stays disabled while the text is blank.
class TfrmEditText : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxLength = 200;

    explicit TfrmEditText(QWidget* Parent = nullptr);

    // Shows the dialog titled Title on Value. True only for OK; Value then holds the memo's text
    // trimmed of blanks with its line breaks removed (after Cancel, the same of the edited text).
    static bool Execute(QWidget* Parent, const QString& Title, QString& Value);

    QPlainTextEdit* Memo() const { return FMemo; }
    QPushButton* OKButton() const { return FOK; }
    // The memo's text as the caller receives it.
    QString Result() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void OnTextChanged();

    QPlainTextEdit* FMemo;
    QPushButton* FOK;
};
