#pragma once

#include <QString>

// One encoded SQL log line as readable text: "yyyy-MM-dd HH:mm:ss  <seconds>s  <statement>  -> <count>",
// the statement on one line. False when the line is not an encoded log line.
bool ReadableLogLine(const QString& encodedLine, QString* text);
