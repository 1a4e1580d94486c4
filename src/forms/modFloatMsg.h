#pragma once
// Shows the floating message: a short notice that closes itself.

#include <QString>
#include <cstdint>

class QWidget;

namespace modFloatMsg {

inline constexpr int Modeless = 0;
inline constexpr int Modal = 1;

// Replaces any message on screen with text. A positive delay (milliseconds)
// closes it by itself; without one it stays until the next message, so a
// modal message always needs a delay. Modal returns once the message has gone;
// a modeless one stays above every other window while it lasts.
void ShowFloatMsg(const QString& text, std::int16_t delay, int modal);

// Keeps window above all other windows, where it is and as large as it is.
void SetTopMost(QWidget* window);

} // namespace modFloatMsg
