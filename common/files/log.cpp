/*
 * Builds a complete line from one clock reading and hands it to appendToFile in a single call,
 * which opens and closes the log each time.
 */
#include "log.h"

#include "file_ops.h"
#include "text.h"

std::string formatLogLine(const LocalTime& t, const std::string& message) {
    return decimalText(t.year) + "." + decimalText(t.month) + "." + decimalText(t.day) + " " + decimalText(t.hour) +
           ":" + decimalText(t.minute) + ":" + decimalText(t.second) + " " + message + "\r\n";
}

Status appendLogLine(const std::string& fileName, const std::string& message) {
    const std::string line = formatLogLine(localTime(), message);
    return appendToFile(programFolder() + fileName, line.data(), line.size());
}
