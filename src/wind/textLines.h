// Line-by-line reading of a text input with bounded memory: a line longer than the buffer is
// read to its end and reported as too long instead of being stored.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

constexpr std::size_t maxTextLineLength = 1000;  // characters kept of one line

struct TextLines {
    std::FILE* file = nullptr;
    long lineNumber = 0;   // number of the line last read, from 1
    bool tooLong = false;  // the line last read was longer than maxTextLineLength
    bool failed = false;   // the stream reported a read error
    std::string line;      // text of the line last read, without its LF or a final CR
};

// Reads the next line; false at the end of the input or on a read error. A NUL byte is kept
// as it is (a reader treats it as junk).
bool readTextLine(TextLines& lines);

// The fields of `text` separated by any of `separators`, empty fields left out.
std::vector<std::string_view> splitFields(std::string_view text, std::string_view separators);

// `text` as a finite decimal number (whole text, blanks around allowed); false if it is not one.
bool parseNumber(std::string_view text, double& value);

}  // namespace kestro
