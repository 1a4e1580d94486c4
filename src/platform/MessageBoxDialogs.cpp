/*
 * Shows a Dialogs::Box as a modal QMessageBox over the active window and turns the button pressed
 * into an Answer.
 */
#include "MessageBoxDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace Dialogs;

Answer MessageBoxDialogs::show(const Box& box)
{
    QMessageBox mb(QApplication::activeWindow());
    mb.setWindowTitle(box.caption);
    mb.setText(box.text);
    switch (box.icon) {
    case Icon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Icon::Question: mb.setIcon(QMessageBox::Question); break;
    // Exclamation maps to Qt's Warning icon.
    case Icon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: mb.setIcon(QMessageBox::Critical); break;
    }
    // The buttons speak the program's language, whatever translations the system has.
    if (box.buttons == Buttons::YesNo) {
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb.button(QMessageBox::Yes)->setText(QStringLiteral("예(&Y)"));
        mb.button(QMessageBox::No)->setText(QStringLiteral("아니요(&N)"));
        mb.setDefaultButton(box.defaultButton == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
        // Escape and closing the window both count as No, and Enter picks the box's default
        // button.
        mb.setEscapeButton(QMessageBox::No);
        return mb.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    // Any other Buttons value gets a single OK button, and the answer is Ok however the box is
    // closed.
    mb.setStandardButtons(QMessageBox::Ok);
    mb.button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    mb.exec();
    return Answer::Ok;
}
