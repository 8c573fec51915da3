// Checking DDS files and admitting accepted ones into the pack. The verdicts
// are Problems: a refusal's first line names the rule and the file, and
// when asked for, further lines say what was found and what to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_ops.h"
#include "log_lines.h"
#include "problem.h"
#include "texture_pack.h"

// The warning for a folder entry that is no regular file (a FIFO, a device,
// a dangling link): it is skipped without being opened.
Problem notRegularFileProblem(const std::string& fileName);

// The rules a DDS file must pass to enter a pack, on a file already read
// (read is its bytes, or why reading failed): the first one it breaks.
// explain adds what was found ("found 300 x 200") and, for the sides, the
// sizes to use.
Status checkDdsFile(const std::string& path, const Result<std::vector<uint8_t>>& read, bool explain = false);
// The same, reading the file first (at most kMaxDdsFileSize bytes).
Status checkDds(const std::string& path, bool explain = false);

// Admits a DDS file already in memory (read on a worker thread, or a picture
// made into DDS) into the pack, checking only the rules without which no
// entry can be made (checkDds words the others); path names it in the
// refusal. Says nothing.
Status admitDdsBytes(TexturePack& pack, const std::string& path, std::vector<uint8_t> file);
// admitDdsBytes, its refusal or admittedLines said to log; true when admitted.
bool addDdsBytes(TexturePack& pack, const std::string& path, std::vector<uint8_t> file, const LogSink& log);
// The same, reading the file first.
bool addDds(TexturePack& pack, const std::string& path, const LogSink& log);
