/*
 * Forwards each call to the installed port; with none, show and close do nothing and cancelled
 * reports false.
 */
#include "ProgressPort.h"

namespace ProgressPort {
namespace {
Port* g_port = nullptr;
}

void setPort(Port* port)
{
    g_port = port;
}

void show(const State& state)
{
    if (g_port)
        g_port->showProgress(state);
}

void close()
{
    if (g_port)
        g_port->hideProgress();
}

bool cancelled()
{
    return g_port && g_port->cancelRequested();
}

} // namespace ProgressPort
