#ifndef XAROEST_CORE_RUN_CAPTURE_FILE_H_
#define XAROEST_CORE_RUN_CAPTURE_FILE_H_

#include <cstddef>

// Replaces each of the characters ",*\/:; ?<>|" in `name` by '_'.
void ReplaceCaptureNameCharacters(char* name);

// Makes the capture file's name from the current time into datafileAbs and
// creates it into DatafileFD. An existing file is never truncated: the name
// gets "_1", "_2", ... before ".csv" instead. Returns false when no file
// could be created.
bool OpenCaptureFile();

#endif  // XAROEST_CORE_RUN_CAPTURE_FILE_H_
