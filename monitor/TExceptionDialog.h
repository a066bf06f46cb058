#pragma once
#include "monitor/TExceptionInfo.h"
#include "monitor/TSimpleExceptionLog.h"
#include "monitor/TSupportMailbox.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The report of one unhandled exception: class and message at the top, the detailed report
// (system, modules, stack, focused controls) below on request. Closing it appends the report to
// the error log. One report at a time, on the main thread only.
class TExceptionDialog : public QDialog {
    Q_OBJECT
public:
    ~TExceptionDialog() override;

    // Reports E, an exception that escaped the main loop; while a report is already shown, a
    // plain message box replaces the second report.
    static void ExceptionHandler(QObject* Sender, const TExceptionInfo& E);
    // The same for an exception a worker thread handed over (E names the thread).
    static void ExceptionThreadHandler(const TExceptionInfo& E);
    // Builds and shows one report modally; returns when it has closed and been freed.
    static void ShowException(const TExceptionInfo& E);
    // The dialog of the report being shown, or nullptr between reports.
    static TExceptionDialog* Current();
    // The mailbox the Send button mails to; empty until start-up sets it.
    static void SetSupportMailbox(const TSupportMailbox& Value);
    static TSupportMailbox SupportMailbox();

    // Puts ReportAsText on the clipboard.
    void CopyReportToClipboard();
    // The message, an empty line, then the detailed report; CR LF line ends.
    QString ReportAsText() const;
    bool DetailsVisible() const { return FDetailsVisible; }
    // Shows or hides the report box and resizes the window to match.
    void SetDetailsVisible(bool Value);
    // The lines of the report box.
    QStringList Details() const { return FDetails; }
    // True once every section has been added (shortly after the dialog appears).
    bool ReportComplete() const { return FReportComplete; }

public slots:
    void done(int Result) override;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    explicit TExceptionDialog(QWidget* Parent = nullptr);
    static void ShowPlainMessage(const TExceptionInfo& E);
    void Prepare(const TExceptionInfo& E);
    void CompleteReport();
    void AdjustMessageScrollBar();
    void LayoutControls();
    void btnSendClick();

    QFrame* FlatPanel1;
    QLabel* Image1;
    QLabel* lblExceptionClass;
    QPlainTextEdit* TextLabel;
    QPushButton* btnOK;
    QPushButton* btnDetails;
    QPushButton* btnSend;
    QPlainTextEdit* DetailsMemo;

    TSimpleExceptionLog FSimpleLog;
    TExceptionInfo FException;
    QString FMessageText;
    QStringList FDetails;
    bool FDetailsVisible = false;
    bool FReportComplete = false;
    QPointer<QWidget> FLastActiveControl;
    int FFullHeight = 0;
    int FNonDetailsHeight = 0;
};
