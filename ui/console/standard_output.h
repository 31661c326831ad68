// Standard output as the console writes it: listings, the bytes of extract --stdout, help and
// the version. Every write is checked; the first failure is kept with the system's reason, and
// the run then ends with exit 5 and one message saying why (never a success line). A reader
// that went away (a broken pipe, with SIGPIPE ignored) ends the run without a word, as the
// signal does when it is not ignored.
#pragma once

#include <cstddef>
#include <string>

// Writes all `length` bytes (buffered); false once standard output has failed.
bool WriteStandardOutput(const void* bytes, size_t length);
// A failure met by another writer of standard output (errno's value).
void NoteStandardOutputError(int error);
bool StandardOutputFailed();
// "tessellock: write error on standard output: No space left on device"; "" for a broken pipe.
std::string StandardOutputErrorText();
// Hands what is buffered to the system, so that a failure is known before a success line;
// false once standard output has failed.
bool FlushStandardOutput();
// Flushes standard output and, after any failure, says why once (nothing for a broken pipe);
// false when anything written was lost.
bool FinishStandardOutput();
