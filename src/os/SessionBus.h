#pragma once
// The desktop session's message bus. The windowing toolkit asks for it as soon as the first
// window is built (its accessibility bridge looks for the screen readers' bus there). Where a
// session has none, the bus library tries to start one for the display: a fork and a search
// of the path at every start of every program of the desk, or, where the display launcher is
// installed, a new bus daemon left behind at each start.

namespace SessionBus {

// Before the application object is made: where the session names no bus and has none at its
// usual place, tells the bus library that there is none, so that it starts none (for this
// process and the programs it starts). Where the system has no such bus, nothing.
void noneWhereAbsent();

// Whether the session names a bus to ask.
bool named();

} // namespace SessionBus
