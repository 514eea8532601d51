// Line-by-line reading of a text input with bounded memory.
#include "wind/textLines.h"

#include <charconv>
#include <cmath>

namespace kestro {

bool readTextLine(TextLines& lines) {
    lines.line.clear();
    lines.tooLong = false;
    int c = 0;
    bool any = false;
    while ((c = std::getc(lines.file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (lines.line.size() < maxTextLineLength) {
            lines.line.push_back(static_cast<char>(c));
        } else {
            lines.tooLong = true;
        }
    }
    if (c == EOF && std::ferror(lines.file)) {
        lines.failed = true;
        return false;
    }
    if (!any) return false;
    if (!lines.line.empty() && lines.line.back() == '\r') lines.line.pop_back();
    ++lines.lineNumber;
    return true;
}

std::vector<std::string_view> splitFields(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start) fields.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return fields;
}

bool parseNumber(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // from_chars reads no locale; it takes "inf" and "nan", which no sounding holds.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace kestro
