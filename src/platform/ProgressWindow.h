#pragma once

#include "ProgressPort.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// A small window with a text and a bar. Whoever shows progress keeps the GUI
// thread busy, so each update paints the window before it returns.
class ProgressWindow : public QWidget, public ProgressPort::Port
{
public:
    ProgressWindow();
    void showProgress(const ProgressPort::State& state) override;
    void hideProgress() override;

private:
    QLabel* m_text;
    QProgressBar* m_bar;
};
