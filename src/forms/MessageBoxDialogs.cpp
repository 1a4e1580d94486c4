#include "MessageBoxDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace Dialogs;

namespace {

bool closesItself(const QWidget* window)
{
    return window && window->property(SelfClosingWindow).toBool();
}

// The window the box belongs to: the active one, unless that one closes
// itself; then the modal dialog underneath, or none.
QWidget* boxParent()
{
    if (QWidget* active = QApplication::activeWindow(); active && !closesItself(active))
        return active;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !closesItself(modal))
        return modal;
    return nullptr;
}

} // namespace

Answer MessageBoxDialogs::show(const Box& box)
{
    QMessageBox mb(boxParent());
    // Without a parent the box still holds every window of the program until it is answered.
    mb.setWindowModality(Qt::ApplicationModal);
    mb.setWindowTitle(box.caption);
    mb.setText(box.text);
    switch (box.icon) {
    case Icon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Icon::Question: mb.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: mb.setIcon(QMessageBox::Critical); break;
    }
    // The buttons speak the program's language, whatever translations the system has.
    if (box.buttons == Buttons::YesNo) {
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb.button(QMessageBox::Yes)->setText(QStringLiteral("예(&Y)"));
        mb.button(QMessageBox::No)->setText(QStringLiteral("아니요(&N)"));
        mb.setDefaultButton(box.defaultButton == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
        mb.setEscapeButton(QMessageBox::No);
        return mb.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    mb.setStandardButtons(QMessageBox::Ok);
    mb.button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    mb.setDefaultButton(QMessageBox::Ok);
    mb.exec();
    return Answer::Ok;
}
