// Whole-file JDLZ operations. They sit over the file helpers so that the
// codec itself (jdlz.h) stays free of I/O.
#pragma once

#include <string>

#include "problem.h"

namespace JdlzCodec {

// Reads the whole file, checks that it starts with "JDLZ", decompresses it
// and replaces the file with the result through the atomic file's steps, so
// a failure at any step leaves the file as it was. A block whose stream
// stops before its declared size counts as damaged: writing the partial
// result would lose data. The Problem's code says which kind of failure it
// was (cannotOpen, cannotRead, tooLarge, damaged, unsupported for another
// JDLZ version, cannotWrite) and its text what went wrong.
Status decompressFileInPlace(const std::string& fileName);

}  // namespace JdlzCodec
