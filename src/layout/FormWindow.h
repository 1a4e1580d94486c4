#pragma once
// A window's placement as the layout files keep it: the outer position and
// size in twips and the window state. Like the original windows, a window
// refuses what it cannot take: a negative size raises error 380 (invalid
// property value), a coordinate beyond the screen's number range error 6
// (overflow), both as ControlError and before anything changes.

#include <QMargins>

class QWidget;

namespace FormWindow {

inline constexpr int Normal = 0;
inline constexpr int Minimized = 1;
inline constexpr int Maximized = 2;

double Left(const QWidget& form);
double Top(const QWidget& form);
double Width(const QWidget& form);
double Height(const QWidget& form);
void SetLeft(QWidget& form, double twips);
void SetTop(QWidget& form, double twips);
void SetWidth(QWidget& form, double twips);
void SetHeight(QWidget& form, double twips);

// The frame the window system has put round the window so far: none before
// the window shows, and none at all where the window system draws no frames.
QMargins FrameMargins(const QWidget& form);
// Whether an outer size given before the window had its frame is still
// waiting for that frame to be applied.
bool OuterSizePending(const QWidget& form);

int WindowState(const QWidget& form);
void SetWindowState(QWidget& form, int state);

// A window shown inside an MDI area, and how many such windows that area has.
bool IsMdiChild(const QWidget& form);
int MdiChildCount(const QWidget& form);

} // namespace FormWindow
