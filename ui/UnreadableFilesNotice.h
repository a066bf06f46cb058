#pragma once

class QMessageBox;
class QWidget;

// Tells the operator, once, about the files that did not load completely (TUnreadableFiles): a
// warning box over Parent that does not block, so start-up and playback go on while it is open.
// The box (it frees itself when closed), or nullptr when there was nothing to tell.
QMessageBox* ShowUnreadableFiles(QWidget* Parent);
