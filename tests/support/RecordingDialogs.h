#pragma once
// Test double of the dialogs port: answers from a queue, keeps every box shown,
// and fails the running test on a box nobody queued an answer for.

#include "QtPrinters.h"
#include "forms/Dialogs.h"

#include <QList>
#include <deque>
#include <functional>

class RecordingDialogs : public Dialogs::Port
{
  public:
    // Installs itself as the port; the previous port comes back on destruction.
    RecordingDialogs();
    ~RecordingDialogs() override;

    // The next box gets this answer.
    void expect(Dialogs::Answer answer = Dialogs::Answer::Ok) { m_answers.push_back(answer); }
    // Every box is answered with its default button, without failing the test.
    void answerAllWithDefault(bool on = true) { m_answerAll = on; }

    Dialogs::Answer show(const Dialogs::Box& box) override;

    // Runs with every box as it is shown, before it is answered.
    std::function<void(const Dialogs::Box&)> onShow;

    const QList<Dialogs::Box>& boxes() const { return m_boxes; }
    int count() const { return static_cast<int>(m_boxes.size()); }
    const Dialogs::Box& last() const { return m_boxes.back(); }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }
    bool allAnswersUsed() const { return m_answers.empty(); }

  private:
    Dialogs::Port* m_previous;
    std::deque<Dialogs::Answer> m_answers;
    QList<Dialogs::Box> m_boxes;
    bool m_answerAll = false;
};
