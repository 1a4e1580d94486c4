#pragma once
// The ports of a program that makes its toolkit (the application object and its connection to
// the display) only when it first shows something: a start whose first steps show nothing pays
// for no display meanwhile. Each port makes the toolkit through the function it is given (which
// must do nothing once the toolkit is there) before its first window.

#include "Dialogs.h"
#include "ProgressPort.h"

#include <functional>
#include <memory>

class ProgressWindow;

// Message boxes as MessageBoxDialogs shows them.
class BoxesOnDemand : public Dialogs::Port
{
  public:
    explicit BoxesOnDemand(std::function<void()> makeToolkit);
    Dialogs::Answer show(const Dialogs::Box& box) override;

  private:
    std::function<void()> m_makeToolkit;
};

// The progress window, made at the first progress to show.
class ProgressWindowOnDemand : public ProgressPort::Port
{
  public:
    explicit ProgressWindowOnDemand(std::function<void()> makeToolkit);
    ~ProgressWindowOnDemand() override;
    ProgressWindowOnDemand(const ProgressWindowOnDemand&) = delete;
    ProgressWindowOnDemand& operator=(const ProgressWindowOnDemand&) = delete;

    void showProgress(const ProgressPort::State& state) override;
    void hideProgress() override;
    bool cancelRequested() const override;

  private:
    std::function<void()> m_makeToolkit;
    std::unique_ptr<ProgressWindow> m_window;
};
