#include "ProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

ProgressWindow::ProgressWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      m_text(new QLabel(this)), m_bar(new QProgressBar(this)), m_cancel(new QPushButton(QStringLiteral("취소"), this))
{
    setObjectName(QStringLiteral("frmProgress"));
    m_text->setObjectName(QStringLiteral("lblProgress"));
    m_bar->setObjectName(QStringLiteral("pbProgress"));
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_bar->setTextVisible(false);
    // The events it takes while it is up are meant for it alone.
    setWindowModality(Qt::ApplicationModal);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::cancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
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
        adjustSize();
        show();
        raise();
    }
    // User input too: a click on the button is only seen here.
    QCoreApplication::processEvents();
}

void ProgressWindow::hideProgress()
{
    hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel))
        cancel();
    else
        QWidget::keyPressEvent(event);
}

// The window stays until whoever shows it has stopped.
void ProgressWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    cancel();
}

void ProgressWindow::cancel()
{
    m_cancelled = true;
    m_cancel->setEnabled(false);
}
