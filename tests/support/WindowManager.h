#pragma once
// What the window manager does to a window, through the same path the platform takes: a close
// from its close button arrives as the operator's (spontaneous) close.

class QWidget;

namespace WindowManager {

void close(QWidget* window);

} // namespace WindowManager
