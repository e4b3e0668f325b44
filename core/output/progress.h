// One self-overwriting progress line on standard error while a run works,
// for a person at a terminal: what is done of the total when it is known,
// attachments so far, their rate and the time left. Never on standard
// output or in the report, never when standard error is not a terminal;
// the setting XAROEST_PROGRESS (0 or 1) forces it off or on. It is cut to
// the terminal's width, since a line that wrapped cannot be taken back.
#ifndef XAROEST_CORE_OUTPUT_PROGRESS_H_
#define XAROEST_CORE_OUTPUT_PROGRESS_H_

#include <cstdint>

#include "core/output/run_state.h"

// Starts the line for a run that counts in `unit`; does nothing when the
// line is off.
void StartProgress(ProgressUnit unit);

// The total of units, once known (0: unknown).
void SetProgressTotal(uint64_t total);

// Units done so far, counted by whoever knows them (bytes of a capture file
// read); drawn at the next AddProgress.
void SetProgressDone(uint64_t done);
// `units` more units done, with `attachments` more attachments; redraws the
// line at most a few times a second, and at once when console text took it
// away.
void AddProgress(uint64_t units, uint64_t attachments);

// Clears the line; the run's last output follows.
void EndProgress();

// Console text on standard output goes around the line: ClearProgressLine
// before it, RedrawProgressLine after it (ConsoleOut in console_output.h
// does both). Only text that shows on the same terminal as the line takes
// it away; standard output to a file or a pipe leaves it where it is.
void ClearProgressLine();
// `lineEnded`: the text ended with a newline, so the line has a row of its
// own again and comes back at once (after a run of rows with no count
// between them, at the next count); else it waits for the row to end.
void RedrawProgressLine(bool lineEnded);

// Clears the line from a signal handler, for a run that stops on a signal
// (SIGINT, SIGTERM): safe there, as it only calls write(2) on standard
// error and reads no run state; no stdio, no allocation. Meant for a
// handler that ends the process: a draw the signal interrupted would finish
// after it, so a run that goes on leaves the line to its own EndProgress.
void ClearProgressLineForSignal();

bool ProgressShown();

#endif  // XAROEST_CORE_OUTPUT_PROGRESS_H_
