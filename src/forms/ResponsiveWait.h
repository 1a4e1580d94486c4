#pragma once
// Runs a call that waits on a server on a thread of its own while the windows
// go on: they paint and can be moved, and the operator can stop the call.
//
// For the first ShowAfterMs nothing is shown and input waits (no other command
// can start; keys typed meanwhile arrive afterwards). Then a small window says
// that the program is working, with a cancel button, and every other window
// takes no input; Esc or the button asks the caller's cancel to stop the call.
//
// Only the operator cancels: Esc, the button, or a close they asked for (from the
// window manager) on a window that holds its closes (holdClosesOf). A tip, a popup
// or a window the program closes itself never stops a call. The close of such a
// window is held back while an Operation lives (the work that makes calls, with its
// message boxes) or a call runs; the window then closes once, from the main loop.
// Outside them a close closes at once.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace ResponsiveWait {

inline constexpr int ShowAfterMs = 500;

// Returns when `call` has ended; true when the operator asked to stop it. `cancel` runs
// on this thread, at most once, while the call runs.
bool run(const std::function<void()>& call, const std::function<void()>& cancel);

// A call is under way.
bool busy();

// The wait window's caption: the program's title.
void setCaption(const QString& caption);

// The window's closes wait for the calls under way and for the work that made them.
void holdClosesOf(QWidget* window);

// Closes held back and not yet carried out.
int heldCloses();

// One piece of work that may wait on a server (a connect, the sign-in, a search, a change,
// a read of the history, the settle of earlier changes), from its start to its last box.
// While one lives, the closes of the windows that hold them wait; when the outermost ends,
// the closes held are carried out once, from the main loop. Nothing of it outlives it.
class Operation
{
  public:
    Operation();
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
};

} // namespace ResponsiveWait

// The window that says the program waits for the server.
class WaitWindow : public QDialog
{
  public:
    WaitWindow(QWidget* parent, std::function<void()> cancel);
    void cancel();
    bool cancelled() const { return m_cancelled; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* m_text;
    QPushButton* m_cancel;
    std::function<void()> m_onCancel;
    bool m_cancelled = false;
};
