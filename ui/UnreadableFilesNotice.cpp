/*
 * Gathers the waiting messages into a single box, with a blank line between them.
 */
#include "ui/UnreadableFilesNotice.h"

#include "foundation/TUnreadableFiles.h"

#include <QApplication>
#include <QMessageBox>

QMessageBox* ShowUnreadableFiles(QWidget* Parent)
{
    const QStringList messages = TUnreadableFiles::TakeMessages();
    if (messages.isEmpty())
        return nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(),
        messages.join(QStringLiteral("\n\n")), QMessageBox::Ok, Parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Must precede show(): a modality change on a visible window takes effect only after hiding
    // and showing it again.
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}
