#pragma once
// Input aids for text fields: select a field's whole text when it gets the
// focus, and move between fields with Enter and the arrow keys.

#include <cstdint>

namespace modFrmCtrl {

// Selects the whole text of the focused control of the active window. A
// control without text or selection is left alone.
void SelectAllOnFocus();

// Enter (13) and Down (40) move the focus to the next control in tab order,
// Up (38) to the previous one; other keys do nothing. The move is queued
// behind the key being handled.
void KeyToTab(std::int16_t keyCode);

} // namespace modFrmCtrl
