#pragma once
// The program's start: one copy only, the update check, the program title, the
// sign-in, then the main window.

#include <functional>

class SingleInstance;

namespace modMain {

enum class Outcome {
    AlreadyRunning, // another copy runs; only its box was shown
    NotSignedIn,    // the sign-in dialog closed without success
    SignedIn,       // the operator has signed in; the main window is open
};

// Runs the start; the caller ends the process unless the main window is open.
// guard: this process's single-instance guard, kept for the life of the process.
// makeToolkit: makes the application object when the caller has left that until the first
// window (and does nothing once it is there); none when it exists already.
Outcome Main(SingleInstance& guard, const std::function<void()>& makeToolkit = {});

// Sets how both database connections are encrypted, from the deployment value
// (a CA for "verify" is db-ca.pem in the program folder).
void SetDatabaseTransportSecurity();

} // namespace modMain
