/*
 * Builds one exception report, shows it modally and logs it on closing. ShowException creates the
 * dialog, Prepare fills in what is known at once, and exec runs it. Showing the window posts an
 * event to itself, whose handling gathers the slower sections in CompleteReport; sending or
 * closing does the same if the event has not yet been handled. GReporting and GCurrent are plain
 * globals shared by the static entry points, so all of this must stay on the main thread.
 */
#include "monitor/TExceptionDialog.h"

#include "foundation/TmkLogFile.h"
#include "monitor/ExceptionReport.h"
#include "monitor/TfrmSendException.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>

namespace {

// Message 1280: completes the report once the dialog has been painted.
constexpr QEvent::Type CompleteReportEvent = QEvent::Type(QEvent::User + 256);

constexpr int DesignClientWidth = 507;
constexpr int DesignClientHeight = 310;
constexpr int PanelHeight = 97;
constexpr int MemoTop = PanelHeight + 3;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 24;

// Set by ShowException and cleared by the destructor, so it does not outlive the dialog it points
// to.
TExceptionDialog* GCurrent = nullptr;
// True from before the dialog is built until it has been freed, so an exception raised while it is
// being constructed also counts as a second one.
bool GReporting = false;
TSupportMailbox GSupportMailbox;

// Zero-padded to 16 upper-case digits: 0x4a2f becomes 0000000000004A2F.
QString Hex16(quintptr Value)
{
    return QStringLiteral("%1").arg(Value, 16, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TExceptionDialog::TExceptionDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumWidth(200);

    FlatPanel1 = new QFrame(this);
    FlatPanel1->setObjectName(QStringLiteral("FlatPanel1"));
    Image1 = new QLabel(FlatPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    lblExceptionClass = new QLabel(FlatPanel1);
    lblExceptionClass->setObjectName(QStringLiteral("lblExceptionClass"));
    TextLabel = new QPlainTextEdit(FlatPanel1);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setReadOnly(true);
    TextLabel->setFrameShape(QFrame::NoFrame);
    TextLabel->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));
    btnOK = new QPushButton(QStringLiteral("&OK"), FlatPanel1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnDetails = new QPushButton(QStringLiteral("&Details"), FlatPanel1);
    btnDetails->setObjectName(QStringLiteral("btnDetails"));
    btnSend = new QPushButton(QStringLiteral("&Send"), FlatPanel1);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    connect(btnOK, &QPushButton::clicked, this, &TExceptionDialog::accept);
    connect(btnDetails, &QPushButton::clicked, this, [this] { SetDetailsVisible(!FDetailsVisible); });
    connect(btnSend, &QPushButton::clicked, this, &TExceptionDialog::btnSendClick);

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    DetailsMemo->setFont(fixed);

    // Ctrl+C must copy the whole report whichever control has the focus.
    installEventFilter(this);
    // findChildren also descends into the panel and the text boxes. The loop has to follow the
    // creation of the last control, since one created later would get no filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    resize(DesignClientWidth, DesignClientHeight);
    // Gives the first opening of the details its height, 310; the call below then shrinks the
    // window to the panel.
    FFullHeight = height();
    SetDetailsVisible(false);
    setWindowTitle(QStringLiteral("%1 - Exception").arg(QGuiApplication::applicationDisplayName()));
}

TExceptionDialog::~TExceptionDialog()
{
    if (GCurrent == this)
        GCurrent = nullptr;
}

TExceptionDialog* TExceptionDialog::Current()
{
    return GCurrent;
}

void TExceptionDialog::SetSupportMailbox(const TSupportMailbox& Value)
{
    GSupportMailbox = Value;
}

TSupportMailbox TExceptionDialog::SupportMailbox()
{
    return GSupportMailbox;
}

void TExceptionDialog::ExceptionHandler(QObject*, const TExceptionInfo& E)
{
    // The modal dialog runs its own event loop, so another handler can throw while a report is
    // open. Such an exception gets a message box instead of a second dialog.
    if (GReporting) {
        ShowPlainMessage(E);
        return;
    }
    GReporting = true;
    // Clears the flag even when ShowException throws; otherwise every later exception would get
    // only the message box.
    const auto clearFlag = qScopeGuard([] { GReporting = false; });
    ShowException(E);
}

void TExceptionDialog::ExceptionThreadHandler(const TExceptionInfo& E)
{
    ExceptionHandler(nullptr, E);
}

void TExceptionDialog::ShowPlainMessage(const TExceptionInfo& E)
{
    // GCurrent may still be null here, which gives a message box without a parent. An exception
    // without a message is shown by its class name.
    QMessageBox::critical(GCurrent, QGuiApplication::applicationDisplayName(),
        FormatExceptionMessage(E.Message.isEmpty() ? E.ClassName : E.Message));
}

void TExceptionDialog::ShowException(const TExceptionInfo& E)
{
    if (!GCurrent)
        GCurrent = new TExceptionDialog;
    // The QPointer turns null if the dialog is destroyed while exec runs, so the guard below then
    // deletes nothing instead of freeing it twice.
    QPointer<TExceptionDialog> dialog = GCurrent;
    const auto freeDialog = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->Prepare(E);
    dialog->exec();
}

// Must run before exec: once the dialog is shown, the focus moves into it and the control that was
// active in the program can no longer be found.
void TExceptionDialog::Prepare(const TExceptionInfo& E)
{
    FException = E;
    FReportComplete = false;
    FLastActiveControl = QApplication::focusWidget();
    lblExceptionClass->setText(QStringLiteral("Exception class: %1").arg(E.ClassName));
    FMessageText = FormatExceptionMessage(E.Message);
    // Only the copy for display gets plain line feeds. FMessageText keeps CR LF, on which
    // ReportAsText and AdjustMessageScrollBar rely.
    TextLabel->setPlainText(QString(FMessageText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    AdjustMessageScrollBar();
    FDetails = QStringList { lblExceptionClass->text(),
        E.ThreadDescription.isEmpty() ? QStringLiteral("Exception address: %1").arg(Hex16(E.Address))
                                      : QStringLiteral("Thread: %1").arg(E.ThreadDescription),
        SeparatorLine() };
    DetailsMemo->setPlainText(FDetails.join(QLatin1Char('\n')));
}

// Runs from the posted event, the Send button and done, whichever comes first; later calls return
// at once. FReportComplete is set only after all sections are in, so a call that fails while
// gathering leaves the report open to another try.
void TExceptionDialog::CompleteReport()
{
    if (FReportComplete)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    QStringList lines = FDetails;
    // The order decides what is encoded: stack and controls follow the marker and become Base64,
    // system and modules stay readable. The end marker is appended after the encoding for the same
    // reason.
    lines << SystemSection() << ModulesSection() << QString::fromLatin1(BinaryStackdumpMarker)
          << StackSection(FException) << ControlsSection(FLastActiveControl);
    EncodeBinaryStackdump(lines);
    lines << QString::fromLatin1(ReportEndMarker);
    FDetails = lines;
    DetailsMemo->setPlainText(FDetails.join(QLatin1Char('\n')));
    DetailsMemo->moveCursor(QTextCursor::Start);
    DetailsMemo->ensureCursorVisible();
    btnOK->setFocus();
    FReportComplete = true;
    Log(QStringLiteral("Exception"), FDetails);
}

QString TExceptionDialog::ReportAsText() const
{
    // A message "Disk full." gets two line breaks, one to end its line and one for the empty line;
    // a message that already ends in a break gets only the second.
    QString text = FMessageText;
    if (!text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
        text += QLatin1String("\r\n");
    return text + QLatin1String("\r\n") + FDetails.join(QLatin1String("\r\n"));
}

void TExceptionDialog::CopyReportToClipboard()
{
    QGuiApplication::clipboard()->setText(ReportAsText());
}

void TExceptionDialog::SetDetailsVisible(bool Value)
{
    FDetailsVisible = Value;
    // Strips the arrows of the previous state, so "&Details >>" goes back to "&Details" before the
    // new arrows are added.
    const QString caption = btnDetails->text().remove(QLatin1Char('<')).remove(QLatin1Char('>')).trimmed();
    if (Value) {
        const QScreen* screen = this->screen();
        // The collapsed state pins the height with equal limits, so the maximum has to be raised
        // before resize can enlarge the window. With a collapsed height of 105 the open window is
        // at least 205 high.
        setMaximumHeight(screen ? screen->geometry().height() : QWIDGETSIZE_MAX);
        setMinimumHeight(FNonDetailsHeight + 100);
        btnDetails->setText(QStringLiteral("<< ") + caption);
        resize(width(), FFullHeight);
    } else {
        // The height the user gave the full report comes back with the next showing.
        FFullHeight = height();
        btnDetails->setText(caption + QStringLiteral(" >>"));
        // Set on the first call, from the constructor: 97 + 8 = 105. Equal minimum and maximum
        // then keep the user from changing the collapsed height.
        if (FNonDetailsHeight == 0)
            FNonDetailsHeight = PanelHeight + 8;
        setMinimumHeight(FNonDetailsHeight);
        setMaximumHeight(FNonDetailsHeight);
        resize(width(), FNonDetailsHeight);
    }
    DetailsMemo->setEnabled(Value);
    DetailsMemo->setVisible(Value);
    // Called directly because Qt holds back the resize event of a window that is not yet visible.
    LayoutControls();
}

// Places everything from the current width. At 507 the buttons start at 507 - 80 - 8 = 419 and the
// text is 419 - 48 - 8 = 363 wide; the qMax calls keep sizes from going negative in a small
// window.
void TExceptionDialog::LayoutControls()
{
    const int w = width();
    FlatPanel1->setGeometry(0, 0, w, PanelHeight);
    const int buttonLeft = w - ButtonWidth - 8;
    btnOK->setGeometry(buttonLeft, 8, ButtonWidth, ButtonHeight);
    btnDetails->setGeometry(buttonLeft, 8 + ButtonHeight + 4, ButtonWidth, ButtonHeight);
    btnSend->setGeometry(buttonLeft, 8 + 2 * (ButtonHeight + 4), ButtonWidth, ButtonHeight);
    Image1->setGeometry(8, 8, 32, 32);
    const int textLeft = 48, textWidth = qMax(20, buttonLeft - textLeft - 8);
    lblExceptionClass->setGeometry(textLeft, 8, textWidth, 16);
    TextLabel->setGeometry(textLeft, 28, textWidth, PanelHeight - 28 - 4);
    DetailsMemo->setGeometry(3, MemoTop, qMax(0, w - 6), qMax(0, height() - MemoTop - 3));
}

void TExceptionDialog::AdjustMessageScrollBar()
{
    const QFontMetrics metrics(TextLabel->font());
    const int wrapWidth
        = qMax(1, TextLabel->viewport()->width() - 2 * int(TextLabel->document()->documentMargin()));
    int lines = 0;
    for (const QString& paragraph : FMessageText.split(QLatin1String("\r\n"))) {
        const QRect bounds
            = metrics.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap, paragraph);
        // An empty paragraph still takes up one line.
        lines += qMax(1, bounds.height() / qMax(1, metrics.lineSpacing()));
    }
    const int lineHeight = metrics.size(0, QStringLiteral("Wg")).height();
    const bool needed = lines * lineHeight > TextLabel->viewport()->height();
    TextLabel->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TExceptionDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // The layout goes first, because the scroll bar test measures the text area it has just
    // resized.
    LayoutControls();
    AdjustMessageScrollBar();
}

void TExceptionDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Let the dialog appear before the slower sections are gathered.
    QCoreApplication::postEvent(this, new QEvent(CompleteReportEvent));
}

bool TExceptionDialog::event(QEvent* Event)
{
    if (Event->type() != CompleteReportEvent)
        return QDialog::event(Event);
    // Paints at once, since gathering the sections blocks the event loop.
    repaint();
    CompleteReport();
    return true;
}

bool TExceptionDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Copy)) {
        CopyReportToClipboard();
        QApplication::beep();
        // Consuming the key keeps a text box from replacing the report on the clipboard with its
        // own selection.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TExceptionDialog::btnSendClick()
{
    // The button may be clicked before the posted event has been handled, and the form needs the
    // full report.
    CompleteReport();
    TfrmSendException form(GSupportMailbox, this);
    // The form gets a pointer to FDetails, not a copy; it is a local object and ends before the
    // dialog does.
    form.SetDetails(&FDetails);
    form.exec();
    done(Accepted);
}

// QDialog routes accept, reject and the close button through here, which makes it the one place to
// write the log.
void TExceptionDialog::done(int Result)
{
    // A report closed before it was completed still reaches the error log whole.
    CompleteReport();
    {
        // Closes the log at the end of this block, before the dialog finishes, even when writing
        // throws.
        const auto closeLog = qScopeGuard([this] { FSimpleLog.CloseLog(); });
        FSimpleLog.WriteStamp(ReportWidth);
        FSimpleLog.Write(ReportAsText(), 0);
    }
    QDialog::done(Result);
}
