/*
 * Turns a Qt key event into the program's KeyStroke. keyCode tries, in order, the keypad table
 * (only when the event carries the keypad modifier), letters and digits, function keys, named
 * keys, punctuation and shifted digits, and gives 0 when none matches. fromEvent then adds the
 * Shift, Ctrl and Alt bits from the modifiers.
 */
#include "KeyCodes.h"

#include <QKeyEvent>

namespace KeyCodes {
namespace {

// Returns 0 for a key outside this table, so keyCode goes on to the general mapping; keypad 7, for
// example, gives Numpad0 + 7 = 103.
int keypadCode(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return Numpad0 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk:
        return Multiply;
    case Qt::Key_Plus:
        return Add;
    case Qt::Key_Minus:
        return Subtract;
    case Qt::Key_Period:
    // Either separator from the keypad gives Decimal.
    case Qt::Key_Comma:
        return Decimal;
    case Qt::Key_Slash:
        return Divide;
    default:
        return 0;
    }
}

// Punctuation keys by their unshifted and shifted characters (US layout).
int punctuationCode(int key)
{
    switch (key) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        // Both characters of one key give the same code, so ':' and ';' are both 186 and only
        // stroke.shift tells them apart.
        return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 222;
    default:
        return 0;
    }
}

// Shifted digits arrive as their symbols; the key underneath is the digit.
int shiftedDigitCode(int key)
{
    switch (key) {
    case Qt::Key_Exclam:
        // The digit's ASCII code, so Shift+1 reported as '!' becomes 49 with ShiftMask, the same
        // code as the plain 1 key.
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    // Reached for '*' only without the keypad modifier; keypad '*' has already become Multiply.
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    default:
        return 0;
    }
}

int keyCode(int key, bool keypad)
{
    // The keypad goes first so that its digits get the Numpad codes rather than '0'..'9'; a keypad
    // key missing from that table, such as Enter, falls through.
    if (keypad) {
        if (const int code = keypadCode(key))
            return code;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // Qt uses the upper-case ASCII codes too
    // Key_F5 is 4 past Key_F1, so it gives 112 + 4 = 116, the F5 constant.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return Back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; it becomes Tab here, and fromEvent adds the shift bit for
    // it.
    case Qt::Key_Backtab:
        return Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Enter;
    case Qt::Key_Shift:
        return ShiftKey;
    case Qt::Key_Control:
        return ControlKey;
    case Qt::Key_Alt:
        return Menu;
    case Qt::Key_Pause:
        return Pause;
    case Qt::Key_Hangul:
        return Hangul;
    case Qt::Key_Hangul_Hanja:
        return Hanja;
    case Qt::Key_Escape:
        return Escape;
    case Qt::Key_Space:
        return Space;
    case Qt::Key_PageUp:
        return PageUp;
    case Qt::Key_PageDown:
        return PageDown;
    case Qt::Key_End:
        return End;
    case Qt::Key_Home:
        return Home;
    case Qt::Key_Left:
        return Left;
    case Qt::Key_Up:
        return Up;
    case Qt::Key_Right:
        return Right;
    case Qt::Key_Down:
        return Down;
    case Qt::Key_Insert:
        return Insert;
    case Qt::Key_Delete:
        return Delete;
    default:
        break;
    }
    if (const int code = punctuationCode(key))
        return code;
    // Returns 0, the code for no virtual key, when neither table knows the key.
    return shiftedDigitCode(key);
}

} // namespace

// Each modifier adds its own bit, so Ctrl+Shift+A gives keyCode 65 and shift 3.
KeyStroke fromEvent(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    KeyStroke stroke;
    stroke.keyCode = keyCode(event.key(), mods.testFlag(Qt::KeypadModifier));
    if (mods.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab)
        stroke.shift |= ShiftMask;
    if (mods.testFlag(Qt::ControlModifier))
        stroke.shift |= CtrlMask;
    if (mods.testFlag(Qt::AltModifier))
        stroke.shift |= AltMask;
    return stroke;
}

} // namespace KeyCodes
