#pragma once
// Runs a call that waits on a server on a thread of its own while the windows
// go on: they paint and can be moved, and the operator can stop the call.
//
// For the first ShowAfterMs nothing is shown and input waits (no other command
// can start; keys typed meanwhile arrive afterwards). Then a small application-
// modal window says that the program is working, with a cancel button; Esc or
// the button asks the caller's cancel to stop the call. Closing a window during
// the call stops it too, and the window closes once the call has returned.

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

} // namespace ResponsiveWait

// The window that says the program waits for the server.
class WaitWindow : public QDialog
{
  public:
    explicit WaitWindow(std::function<void()> cancel);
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
