#include "modFloatMsg.h"

#include "FrmFloatMsg.h"

#include <QPointer>

namespace modFloatMsg {

void ShowFloatMsg(const QString& text, std::int16_t delay, int modal)
{
    if (FrmFloatMsg* previous = FrmFloatMsg::loaded())
        previous->unload();

    auto* form = new FrmFloatMsg();
    form->InitForm(text, delay);
    if (modal == Modal) {
        QPointer<FrmFloatMsg> guard(form);
        form->exec();
        // Out of the form's own handlers now, so it can go at once.
        delete guard.data();
        return;
    }
    form->show();
    SetTopMost(form);
}

void SetTopMost(QWidget* window)
{
    if (!window)
        return;
    const QRect geometry = window->geometry();
    const bool visible = window->isVisible();
    // Changing the flags recreates a shown window hidden; bring it back as it was.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setGeometry(geometry);
    if (visible)
        window->show();
}

} // namespace modFloatMsg
