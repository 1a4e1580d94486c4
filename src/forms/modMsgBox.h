#pragma once
// The information box and the Yes/No question of the windows. Both are titled
// with the program title unless given one, and give the keyboard focus back
// to the control that had it.

#include "Dialogs.h"

#include <QString>

namespace modMsgBox {

void ShowInfoBox(const QString& text, const QString& title = QString());

// Dialogs::Answer::Yes or Dialogs::Answer::No.
Dialogs::Answer AskYesNo(const QString& text, const QString& title, bool yesDefault);

} // namespace modMsgBox
