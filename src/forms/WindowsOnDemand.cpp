/*
 * Each port calls its toolkit function before its first window, then hands the work to
 * MessageBoxDialogs or a ProgressWindow.
 */
#include "WindowsOnDemand.h"

#include "MessageBoxDialogs.h"
#include "ProgressWindow.h"

BoxesOnDemand::BoxesOnDemand(std::function<void()> makeToolkit) : m_makeToolkit(std::move(makeToolkit)) {}

Dialogs::Answer BoxesOnDemand::show(const Dialogs::Box& box)
{
    m_makeToolkit();
    return MessageBoxDialogs().show(box);
}

ProgressWindowOnDemand::ProgressWindowOnDemand(std::function<void()> makeToolkit)
    : m_makeToolkit(std::move(makeToolkit))
{
}

ProgressWindowOnDemand::~ProgressWindowOnDemand() = default;

void ProgressWindowOnDemand::showProgress(const ProgressPort::State& state)
{
    // The window is made once and kept, so a cancel pressed earlier still counts.
    if (!m_window) {
        m_makeToolkit();
        m_window = std::make_unique<ProgressWindow>();
    }
    m_window->showProgress(state);
}

void ProgressWindowOnDemand::hideProgress()
{
    // Before the first show there is nothing to hide.
    if (m_window)
        m_window->hideProgress();
}

bool ProgressWindowOnDemand::cancelRequested() const
{
    // False until a window exists.
    return m_window && m_window->cancelRequested();
}
