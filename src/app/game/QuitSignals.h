#pragma once
// SIGTERM and SIGINT end a run through the same way out as a closed window or the end of a script: the loop
// stops between frames, the state dump is written, the quit handler runs; then the process dies of the
// signal, so whoever sent it sees the usual status.

namespace chiefdom {

// Catches SIGTERM and SIGINT from now on (replacing any earlier handler, such as the window library's).
void InstallQuitSignals();
// The signal that asked the run to end, or 0.
int QuitSignal();
// Ends the process with the signal that asked it to end, if one did; returns otherwise.
void FinishQuitSignal();

} // namespace chiefdom
