#pragma once

#include "ProgressPort.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// A small window with a text, a bar and a cancel button. Whoever shows
// progress keeps the GUI thread busy, so each update paints the window and
// takes the operator's clicks and keys before it returns. The button, Esc and
// closing the window all cancel; the window serves one run, so a press is not
// forgotten when it hides.
class ProgressWindow : public QWidget, public ProgressPort::Port
{
public:
    ProgressWindow();
    void showProgress(const ProgressPort::State& state) override;
    void hideProgress() override;
    bool cancelRequested() const override { return m_cancelled; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void cancel();

    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    bool m_cancelled = false;
};
