/*
 * Sends every box to the installed port; with no port installed, it answers the box's default
 * button.
 */
#include "Dialogs.h"

namespace Dialogs {
namespace {
Port* g_port = nullptr;
}

void setPort(Port* port)
{
    g_port = port;
}

Port* port()
{
    return g_port;
}

Answer show(const Box& box)
{
    return g_port ? g_port->show(box) : box.defaultButton;
}

} // namespace Dialogs
