/*
 * Selects the text of whichever control has the focus, and turns Enter, Up and Down into Tab and
 * Shift+Tab moves. Both functions read the focus from the application at the moment of the call,
 * so they keep no state and need no order of calls.
 */
#include "modFrmCtrl.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace modFrmCtrl {
namespace {

// Key codes as callers pass them; they are compared with keyCode directly and are not Qt::Key
// values.
constexpr int KeyReturn = 13;
constexpr int KeyUp = 38;
constexpr int KeyDown = 40;

void selectLineEdit(QLineEdit* edit)
{
    const int length = static_cast<int>(edit->text().size());
    // The cursor goes home even for an empty field, so the caret starts at the left there too.
    edit->setCursorPosition(0);
    if (length == 0)
        return;
    // A masked field is selected two characters past its text, as it always
    // was; the field itself stops the selection at its end.
    const int selection = edit->inputMask().isEmpty() ? length : length + 2;
    edit->setSelection(0, selection);
}

} // namespace

void SelectAllOnFocus()
{
    QWidget* control = QApplication::focusWidget();
    if (!control)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        selectLineEdit(edit);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Only an editable combo box has a line edit; any other combo box is left alone.
        if (combo->lineEdit())
            selectLineEdit(combo->lineEdit());
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        spin->selectAll();
    } else if (auto* text = qobject_cast<QTextEdit*>(control)) {
        text->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->selectAll();
    }
}

void KeyToTab(std::int16_t keyCode)
{
    // With no focused control, the key goes to the active window instead.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    switch (keyCode) {
    case KeyReturn:
    case KeyDown:
        // Posted, not sent, so the Tab arrives after the current key event is finished; Qt takes
        // ownership of the event and frees it.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
        break;
    case KeyUp:
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier));
        break;
    default:
        break;
    }
}

} // namespace modFrmCtrl
