// Records what the test modules see, in memory and, when HS_MODTEST_EVENTS names a file, as lines
// of that file (for a program whose last lines are written while it exits).
#pragma once

extern "C" {
void RecordEvent(const char* text);
// All events of this process so far, one a line.
const char* RecordedEvents();
void ClearRecordedEvents();
// Served as ordinal 7 of the platform library "HsTestAlias.dll" (recorder_alias.def).
int RecorderPing();
}
