// Creating and replacing files so that a reader only ever sees the old file
// or the complete new one: an existing target is first checked to be a
// regular file with no other name (a link, a folder, a device, a FIFO, a
// socket or a hard-linked file is refused, never renamed over), and is
// checked again to be that same file right before the rename. The bytes go
// to a temporary file with a unique
// name in the target's folder, created exclusively (it never follows or
// reuses an existing path), are flushed to the disk, and only then is the
// file renamed to its target name. Any failure, and an AtomicFile dropped
// without commit, removes the temporary file. Every file the tools create
// or replace goes through here.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

struct AtomicFile {
    std::string target;
    std::string temporary;
    NativeFile file = kNoFile;
    // Bytes written by atomicWrite, and how many of them the system has been
    // asked to begin writing out.
    uint64_t written = 0, writingOut = 0;
    // What was at target when it was checked (kind none: nothing).
    FileIdentity found;

    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();
};

// Starts a new file for target. The Problem names the reason ("is a
// symbolic link; ..."): notAFile for what must not be replaced, cannotWrite
// for what the system refused.
Status atomicCreate(const std::string& target, AtomicFile& out);
Status atomicWrite(AtomicFile& file, const void* bytes, size_t count);
// Flushes and closes the temporary file and renames it to the target. With
// replace false an existing target makes it fail and stays untouched, so a
// backup is never overwritten; a target swapped or created meanwhile is
// changedMeanwhile.
Status atomicCommit(AtomicFile& file, bool replace);
// Closes and removes the temporary file; nothing happens after a commit.
void atomicAbandon(AtomicFile& file);

// The name pattern of the temporary files: target + ".~" + unique part +
// ".tmp". Leftovers of a killed run are recognised by it and never read.
bool isTemporaryFileName(const std::string& name);
