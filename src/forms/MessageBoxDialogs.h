#pragma once

#include "Dialogs.h"

// Shows each box as a modal QMessageBox.
class MessageBoxDialogs : public Dialogs::Port
{
public:
    Dialogs::Answer show(const Dialogs::Box& box) override;
};
