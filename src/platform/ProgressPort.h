#pragma once
// The one port a long-running step shows its progress through. Production
// installs a small window; tests install a recorder; without a port nothing
// is shown.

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
};

// Installs a port (not owned); nullptr for none.
void setPort(Port* port);

void show(const State& state);
void close();

} // namespace ProgressPort
