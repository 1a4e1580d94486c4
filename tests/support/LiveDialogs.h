#pragma once
// The program's real message boxes, answered from the test. Each box is
// recorded as RecordingDialogs records it, shown as the program shows it, and
// closed by a key pressed on it once it is up and active, so the windows
// behind it see what they see in production: the box takes the activation
// and gives it back.

#include "RecordingDialogs.h"
#include "forms/MessageBoxDialogs.h"

#include <Qt>
#include <deque>
#include <functional>

class QMessageBox;

class LiveDialogs : public RecordingDialogs
{
public:
    // The next box is closed with this key: Enter presses the focused (default)
    // button, Esc the escape button. A box nobody expected fails the test and is
    // closed with Esc.
    void press(Qt::Key key);

    // Runs with each box once it is up and active, before its key.
    std::function<void(QMessageBox& box)> whileShown;

    Dialogs::Answer show(const Dialogs::Box& box) override;

private:
    MessageBoxDialogs m_boxes;
    std::deque<Qt::Key> m_keys;
};
