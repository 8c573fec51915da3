// One way to say what went wrong, for the whole tree: a reader, a plan or a
// file operation that cannot do its work returns a Problem; the front-ends
// alone decide how it looks (a message box, "ERROR: " on stderr, a JSON
// field, a log line). A Problem's text is plain: line breaks are '\n', never
// "\r\n", no prefix, no colour; a name from outside is already escaped with
// printableText when it is put into the text.
//
// The codes say what kind of thing went wrong, so callers and tests decide on
// the code and never on the wording; problemWording gives each code's words
// in one table, as a C library keeps one result code and its message.
#pragma once

#include <string>
#include <utility>

// How much a message weighs, everywhere: command outcomes, package check
// findings, compile and pack logs.
enum class Severity {
    note,     // progress and what was done: stdout, the log panel
    detail,   // what was found, after a problem: indented under it
    success,  // the command did what was asked: a message box, stdout
    warning,  // something the user should know: "WARNING: " on stderr
    error,    // why it stopped, or what must change: a message box, "ERROR: " on stderr
};

enum class ProblemCode {
    none,
    notFound,          // the file or folder is not there
    notAFile,          // a folder, device, pipe or link where a file belongs
    tooLarge,          // larger than anything of its kind can be
    cannotOpen,        // the system refused to open it
    cannotRead,        // opened, but reading failed
    cannotWrite,       // creating, writing or replacing failed
    damaged,           // the bytes break the format's rules
    unsupported,       // a sound file of a form this program does not take
    refused,           // safe to do, but not allowed in this state (a check, a plan)
    changedMeanwhile,  // another process changed what was checked
    busy,              // another process holds it now (a lock); try again later
    cancelled,         // the user stopped the work
};

// The code's words, the start of every text of that code ("File not found").
const char* problemWording(ProblemCode code);

struct Problem {
    Severity severity = Severity::error;
    ProblemCode code = ProblemCode::none;
    std::string text;  // the whole message, plain
    std::string path;  // the file it is about, if any (raw: escape it to show it)
};

// An error Problem whose text is the code's wording, then ": " and detail
// when there is one ("File not found: mod/geometry.bin").
Problem problemOf(ProblemCode code, const std::string& detail = "", const std::string& path = "");

// What a function that can fail returns: the value, or the Problem that
// stopped it. Plain on purpose: check ok() (or the bool), then take value or
// problem.
template <typename T>
struct Result {
    T value{};
    Problem problem;

    Result() = default;
    Result(T v) : value(std::move(v)) {}          // NOLINT: a value converts, so `return value;` reads naturally
    Result(Problem p) : problem(std::move(p)) {}  // NOLINT: as does `return problem;`

    bool ok() const { return problem.code == ProblemCode::none; }
    explicit operator bool() const { return ok(); }
};

// For work that returns nothing but can fail.
struct Status {
    Problem problem;

    Status() = default;
    Status(Problem p) : problem(std::move(p)) {}  // NOLINT

    bool ok() const { return problem.code == ProblemCode::none; }
    explicit operator bool() const { return ok(); }
};
