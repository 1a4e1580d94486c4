/*
 * Delivers a close event through Qt's window-system interface, synchronously, so it is handled
 * before close() returns; a window without a native handle is left alone.
 */
#include "WindowManager.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace WindowManager {

void close(QWidget* window)
{
    if (QWindow* handle = window->windowHandle())
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(handle);
}

} // namespace WindowManager
