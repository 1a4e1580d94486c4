#pragma once

#include <QString>

// The program title: set once by Main before any window exists, then only read.
// Default caption of every message box and the application name of the
// program's per-user settings.
extern QString AppTitle;
