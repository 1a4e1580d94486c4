#pragma once
// The one port every message box of the program goes through. Production
// installs a QMessageBox-backed port; tests install a recorder.

#include <QString>

namespace Dialogs {

enum class Icon { None, Information, Question, Exclamation, Critical };
enum class Buttons { Ok, YesNo };
// Values are the platform's answer codes, which callers compare against.
enum class Answer { Ok = 1, Yes = 6, No = 7 };

struct Box
{
    QString text;
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer defaultButton = Answer::Ok;
};

class Port
{
public:
    virtual ~Port() = default;
    virtual Answer show(const Box& box) = 0;
};

// A window that closes itself (a notice on a timer) carries this property set
// to true: a box never takes such a window as its parent, so that the window
// cannot take the box along when it goes.
inline constexpr char SelfClosingWindow[] = "selfClosingWindow";

// The installed port; not owned. Without one, show() answers the default button.
void setPort(Port* port);
Port* port();

Answer show(const Box& box);

} // namespace Dialogs
