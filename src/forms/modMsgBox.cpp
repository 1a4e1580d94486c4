/*
 * Builds the information box and the Yes/No box as Dialogs::Box values and shows both through one
 * helper. That helper sets the title and keeps a FocusKeeper alive for as long as the dialog is
 * open, so the focus goes back once it closes.
 */
#include "modMsgBox.h"

#include "util/AppTitle.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace modMsgBox {
namespace {

// Remembers the focused control and puts the focus back on it when it goes
// out of scope, unless the control has gone, been disabled or hidden meanwhile.
class FocusKeeper
{
  public:
    FocusKeeper() : m_control(QApplication::focusWidget()) {}
    ~FocusKeeper()
    {
        // The QPointer turns null if the control was deleted while the dialog was open.
        if (!m_control || !m_control->isEnabled() || !m_control->isVisible())
            return;
        if (m_control->window() != QApplication::activeWindow())
            m_control->activateWindow();
        m_control->setFocus(Qt::OtherFocusReason);
    }
    // Copying is refused so that only one keeper restores a given focus.
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

  private:
    QPointer<QWidget> m_control;
};

Dialogs::Answer showKeepingFocus(Dialogs::Box box, const QString& title)
{
    // Constructed before the dialog opens and destroyed after show returns, so the focus is
    // restored only once the dialog has closed.
    FocusKeeper focus;
    box.caption = title.isEmpty() ? AppTitle : title;
    return Dialogs::show(box);
}

} // namespace

void ShowInfoBox(const QString& text, const QString& title)
{
    Dialogs::Box box;
    box.text = text;
    box.icon = Dialogs::Icon::Information;
    box.buttons = Dialogs::Buttons::Ok;
    box.defaultButton = Dialogs::Answer::Ok;
    showKeepingFocus(box, title);
}

Dialogs::Answer AskYesNo(const QString& text, const QString& title, bool yesDefault)
{
    Dialogs::Box box;
    box.text = text;
    box.icon = Dialogs::Icon::Question;
    box.buttons = Dialogs::Buttons::YesNo;
    box.defaultButton = yesDefault ? Dialogs::Answer::Yes : Dialogs::Answer::No;
    // Any answer other than Yes is reported as No.
    return showKeepingFocus(box, title) == Dialogs::Answer::Yes ? Dialogs::Answer::Yes : Dialogs::Answer::No;
}

} // namespace modMsgBox
