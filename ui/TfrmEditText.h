#pragma once
#include "engine/TFitChecker.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The small tool window in which the operator rewrites an item's text: at most 200 characters,
// one line when it comes back. A line under the memo counts the characters left and says when a
// paste was cut. Enter starts a new line, Ctrl+Enter takes "&OK", which stays disabled while the
// text is blank.
class TfrmEditText : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxLength = 200;

    explicit TfrmEditText(QWidget* Parent = nullptr);

    // Makes the check of a text as the item would get it.
    using TFitJobMaker = std::function<TFitJob(const QString& Text)>;

    // Shows the dialog titled Title on Value. True only for OK; Value then holds the memo's text
    // trimmed of blanks with its line breaks removed (after Cancel, the same of the edited text).
    // With MakeJob the fit of the text is shown as the operator types, measured by Measure.
    static bool Execute(QWidget* Parent, const QString& Title, QString& Value, TFitJobMaker MakeJob = {},
        gvPtr<IgvTextMeasure> Measure = {});

    // Shows the fit of the memo's text from now on, checked on a thread of the dialog's own.
    void ShowFit(TFitJobMaker MakeJob, gvPtr<IgvTextMeasure> Measure);
    // The line under the memo that tells the fit; hidden without ShowFit.
    QLabel* FitLabel() const { return FFitLabel; }
    // "N characters left", and what was cut.
    QLabel* CountLabel() const { return FCountLabel; }

    QPlainTextEdit* Memo() const { return FMemo; }
    QPushButton* OKButton() const { return FOK; }
    // The memo's text as the caller receives it.
    QString Result() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void OnTextChanged();
    void CheckFit();
    void OnFitAnswers(std::vector<TFitAnswer>& Answers);

    QPlainTextEdit* FMemo;
    QPushButton* FOK;
    QLabel* FFitLabel;
    QLabel* FCountLabel;
    TFitJobMaker FMakeJob;
    std::unique_ptr<TFitChecker> FChecker;
    // Typing restarts it: the check waits for a pause.
    QTimer FFitTimer;
    quint64 FFitKey = 0;
};
