// For tests that must show top-level dialogs: the offscreen platform warns
// that it cannot pass size hints on, which QT_FATAL_WARNINGS would turn into
// an abort. These tests instead install this guard in initTestCase(): it
// drops that one platform message and records every other warning, which
// the test then checks in cleanup(). Messages go on to QtTest as usual.
#pragma once

#include <QStringList>

void installWarningGuard();
// Warnings seen since the last call (the platform message excluded).
QStringList takeUnexpectedWarnings();
