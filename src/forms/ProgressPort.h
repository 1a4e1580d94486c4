#pragma once
// The one port a long-running step shows its progress through. Production
// installs a small window; tests install a recorder; without a port nothing
// is shown.
//
// The window also gives the operator a way out: the step asks cancelled()
// between pieces of its work and, once it is true, stops and leaves things as
// they were before it began. A press stays pressed for the rest of the port's
// life, so that every later step of the same run stops as well.

#include <QString>

namespace ProgressPort {

struct State
{
    QString caption;
    QString text;
    qint64 value = 0;
    qint64 maximum = 0; // 0: the total is not known
};

class Port
{
public:
    virtual ~Port() = default;
    // Shows the window, or brings it up to date when it is up already.
    virtual void showProgress(const State& state) = 0;
    virtual void hideProgress() = 0;
    // True once the operator asked to stop.
    virtual bool cancelRequested() const { return false; }
};

// Installs a port (not owned); nullptr for none.
void setPort(Port* port);

void show(const State& state);
void close();
// Whether the operator asked to stop; false without a port.
bool cancelled();

} // namespace ProgressPort
