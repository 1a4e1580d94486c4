#pragma once
// Windows virtual-key codes and shift bits, as the program's key handlers
// compare them. Every handler gets its (key code, shift state) pair from
// KeyCodes::fromEvent, so there is one mapping from Qt's key events.

class QKeyEvent;

namespace KeyCodes {

inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Enter = 13;
inline constexpr int ShiftKey = 16;
inline constexpr int ControlKey = 17;
inline constexpr int Menu = 18; // Alt
inline constexpr int Pause = 19;
inline constexpr int Hangul = 21;
inline constexpr int Hanja = 25;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
// Digits and letters are their upper-case ASCII codes: '0'..'9', 'A'..'Z'.
inline constexpr int Numpad0 = 96;
inline constexpr int Multiply = 106;
inline constexpr int Add = 107;
inline constexpr int Subtract = 109;
inline constexpr int Decimal = 110;
inline constexpr int Divide = 111;
inline constexpr int F1 = 112; // F1..F24 follow on
inline constexpr int F3 = 114;
inline constexpr int F5 = 116;

// Shift state bits.
inline constexpr int ShiftMask = 1;
inline constexpr int CtrlMask = 2;
inline constexpr int AltMask = 4;

struct KeyStroke
{
    int keyCode = 0; // 0 for a key without a virtual-key code
    int shift = 0;
};

KeyStroke fromEvent(const QKeyEvent& event);

} // namespace KeyCodes
