/*
 * Shows progress as a small always-on-top dialog with a label and a bar. showProgress sets the
 * title, text and bar and shows the window when it is hidden. Then it runs pending events other
 * than input, so the window paints while the caller keeps the GUI thread busy. hideProgress hides
 * it the same way.
 */
#include "ProgressWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <climits>

ProgressWindow::ProgressWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      m_text(new QLabel(this)), m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("frmProgress"));
    m_text->setObjectName(QStringLiteral("lblProgress"));
    m_bar->setObjectName(QStringLiteral("pbProgress"));
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    setMinimumWidth(360);
}

void ProgressWindow::showProgress(const ProgressPort::State& state)
{
    setWindowTitle(state.caption);
    m_text->setText(state.text);
    // The bar counts in int; large totals are shown in kilobytes.
    const int shift = state.maximum > INT_MAX ? 10 : 0;
    m_bar->setRange(0, static_cast<int>(state.maximum >> shift));
    if (state.maximum > 0)
        m_bar->setValue(static_cast<int>(qMin(state.value, state.maximum) >> shift));
    if (isHidden()) {
        // Sized to its content only as it appears, so later updates do not make the window jump.
        adjustSize();
        show();
        raise();
    }
    // Input events are held back, so clicks and keys do not reach the application while the long
    // step still runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::hideProgress()
{
    hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
