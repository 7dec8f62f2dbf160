// Plain diagnostic lines of the recording code on standard output (besides
// the console log), one line per call, safe from any thread.
#pragma once

#include <QString>

#include <cstdio>

void recordsPrintLine(const QString &line);

// Decimal id of the calling thread, as the diagnostic lines show it.
QString currentThreadIdText();

namespace recordsout {
// Test seam: send the lines to another stream (null: standard output).
void setOutput(FILE *out);
} // namespace recordsout
