#include "check/lineCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "settings/settingsSyntax.h"

namespace kestro {

namespace {

constexpr int firstPrecisionKeyword = kwHpdt;  // keywords before it belong to the scenario
constexpr int maximumSuggestionEdits = 2;
constexpr int mostWarningsPerFile = 1000;

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWhiteSpace(char c) {  // as the number rule skips it
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Quoted for a message: printable ASCII as is, every other byte as \xNN, at most 40 characters.
std::string quoted(const char* begin, const char* end) {
    std::string text = "\"";
    int shown = 0;
    for (const char* c = begin; c != end; ++c, ++shown) {
        if (shown == 40) {
            text += "...";
            break;
        }
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte >= 32 && byte < 127) {
            text.push_back(*c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            text += "\\x";
            text.push_back(hex[byte >> 4]);
            text.push_back(hex[byte & 15]);
        }
    }
    return text + "\"";
}

// Where the number that the number rule reads at the start of [begin, end) ends, and whether
// there is one: the same grammar as readNumber (blanks, sign, digits, point, digits, and an
// exponent only when digits follow its letter).
struct NumberExtent {
    bool found = false;
    const char* end = nullptr;
};

NumberExtent numberExtent(const char* begin, const char* end) {
    const char* c = begin;
    while (c != end && isWhiteSpace(*c)) ++c;
    if (c != end && (*c == '+' || *c == '-')) ++c;
    int digits = 0;
    while (c != end && isDigit(*c)) ++c, ++digits;
    if (c != end && *c == '.') {
        ++c;
        while (c != end && isDigit(*c)) ++c, ++digits;
    }
    if (digits == 0) return NumberExtent{false, begin};
    if (c != end && (*c == 'e' || *c == 'E')) {
        const char* e = c + 1;
        if (e != end && (*e == '+' || *e == '-')) ++e;
        if (e != end && isDigit(*e)) {
            while (e != end && isDigit(*e)) ++e;
            c = e;
        }
    }
    return NumberExtent{true, c};
}

// Extent of a whole number as readWholeNumber reads it: blanks, sign, decimal digits.
NumberExtent wholeNumberExtent(const char* begin, const char* end) {
    const char* c = begin;
    while (c != end && isWhiteSpace(*c)) ++c;
    if (c != end && (*c == '+' || *c == '-')) ++c;
    const char* digits = c;
    while (c != end && isDigit(*c)) ++c;
    if (c == digits) return NumberExtent{false, begin};
    return NumberExtent{true, c};
}

const char* skipSpaceAndTab(const char* c, const char* end) {
    while (c != end && isSpaceOrTab(*c)) ++c;
    return c;
}

// The findings of one file. Warnings stop at a limit, so that a file of millions of junk lines
// cannot fill the memory with findings; errors (at most one per key or wind row) never do.
class FindingList {
  public:
    FindingList(std::vector<Finding>& findings, CheckedFile file)
        : findings_(findings), file_(file) {}
    void add(int line, const std::string& key, Severity severity, std::string text) {
        if (severity == Severity::warning) {
            if (warnings_ > mostWarningsPerFile) return;
            if (++warnings_ > mostWarningsPerFile) {
                text = "more than " + std::to_string(mostWarningsPerFile) +
                       " warnings in this file: the rest are left out";
            }
        }
        findings_.push_back(Finding{file_, line, key, severity, std::move(text)});
    }
    void warn(int line, const std::string& key, std::string text) {
        add(line, key, Severity::warning, std::move(text));
    }
    void warnNotANumber(int line, const std::string& key, std::string text) {
        const std::size_t before = findings_.size();
        add(line, key, Severity::warning, std::move(text));
        if (findings_.size() > before) findings_.back().notANumber = true;
    }
    // Marks every finding added since `before` as one that spoils a wind profile.
    void markSpoilsProfile(std::size_t before) {
        for (std::size_t i = before; i < findings_.size(); ++i) findings_[i].spoilsProfile = true;
    }
    std::size_t size() const { return findings_.size(); }

  private:
    std::vector<Finding>& findings_;
    CheckedFile file_;
    int warnings_ = 0;
};

// What the line reader reports about one line beyond its text: the line number, a line read
// in pieces, a NUL that cut it, control characters in it.
class LineTracker {
  public:
    explicit LineTracker(FindingList& list) : list_(list) {}

    // Reads the next piece; returns its length and sets `line` to its line number.
    int read(LineBuffer& buffer, TextInput& input, int& line) {
        line = static_cast<int>(std::min<long>(input.lineEnds + 1, 2000000000L));
        const long endsBefore = input.lineEnds;
        const int length = readSettingsLine(buffer.text, lineBufferCapacity, input);
        if (continuing_ && !warnedLong_) {
            list_.warn(line, "",
                       "line longer than 999 characters: kestro reads it in pieces of 999, each "
                       "as a line of its own");
            warnedLong_ = true;
        }
        const bool ended = input.lineEnds != endsBefore;
        // A piece that met neither a line end nor the end of the text filled the buffer.
        continuing_ = !ended && !textInputFinished(input);
        if (!continuing_) warnedLong_ = false;
        if (input.lineHadNul) {
            list_.warn(line, "",
                       "a NUL byte ends the line's text: the rest of the line is ignored");
        }
        for (int i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(buffer.text[i]);
            if ((c < 32 && c != '\t') || c == 127) {
                list_.warn(line, "",
                           "control character " + quoted(buffer.text + i, buffer.text + i + 1) +
                               " in the line");
                break;
            }
        }
        return length;
    }

    // Findings about the file as a whole, once it has been read to its end.
    void finish(const TextInput& input, int lastLine) {
        if (input.byteOrderMarkSkipped) {
            list_.warn(1, "",
                       "the file begins with a UTF-8 byte-order mark: kestro skips it, other "
                       "programs may read it as part of the first line");
        }
        if (input.endOfTextMarked) {
            list_.warn(lastLine, "",
                       "a Ctrl-Z (end-of-text mark) ends the text: nothing after it is read");
        }
    }

  private:
    FindingList& list_;
    bool continuing_ = false;
    bool warnedLong_ = false;
};

bool belongsTo(int keyword, CheckedFile file) {
    return (keyword < firstPrecisionKeyword) == (file == CheckedFile::scenario);
}

enum class ValueKind { number, wholeNumber, boolean, path, letters, ignored };

ValueKind kindOf(int keyword) {
    switch (keyword) {
        case kwCwx:
        case kwWdata:
        case kwHpdt:
        case kwHperad:
        case kwHpwnd:
        case kwHpg:
        case kwHighprec:
        case kwLowprec: return ValueKind::boolean;
        case kwAtmfile: return ValueKind::path;
        case kwOform: return ValueKind::letters;
        case kwStopflag: return ValueKind::wholeNumber;
        case kwTgrad: return ValueKind::ignored;
        default: return ValueKind::number;
    }
}

void checkNumberValue(FindingList& list, int line, const std::string& key, const char* value,
                      bool whole) {
    const char* end = value + std::strlen(value);
    const NumberExtent extent = whole ? wholeNumberExtent(value, end) : numberExtent(value, end);
    const std::string readAs =
        whole ? std::to_string(readWholeNumber(value)) : numberText(readNumber(value));
    if (!extent.found) {
        list.warnNotANumber(line, key,
                            key + "=" + quoted(value, end) + " does not start with a " +
                                (whole ? "whole number" : "number") + ": read as 0");
        return;
    }
    const char* rest = skipSpaceAndTab(extent.end, end);
    if (rest == end) return;
    if (*extent.end == ',' && extent.end + 1 != end && isDigit(extent.end[1])) {
        list.warn(line, key,
                  "decimal comma in " + quoted(value, end) + ": kestro reads up to the comma, " +
                      readAs + " (write a point)");
    } else {
        list.warn(
            line, key,
            "text after the number in " + quoted(value, end) + " is ignored: read as " + readAs);
    }
}

void checkValue(FindingList& list, int line, int keyword, const char* value) {
    const std::string key = settingsKeywords[keyword];
    const char* end = value + std::strlen(value);
    switch (kindOf(keyword)) {
        case ValueKind::number: checkNumberValue(list, line, key, value, false); break;
        case ValueKind::wholeNumber: checkNumberValue(list, line, key, value, true); break;
        case ValueKind::boolean:
            if (!isTrueValue(value) && !equalsIgnoringCase(value, "false")) {
                list.warn(line, key,
                          key + "=" + std::string(quoted(value, end)) +
                              ": only \"true\" (in any letter case, nothing around it) is true; "
                              "kestro takes this as false");
            }
            break;
        case ValueKind::path:
            if (value != end && (isSpaceOrTab(*value) || isSpaceOrTab(end[-1]))) {
                list.warn(line, key,
                          "blank at the start or end of the path " + quoted(value, end) +
                              ": kestro takes it as part of the file name");
            }
            break;
        case ValueKind::letters:
            for (const char* c = value; c != end; ++c) {
                const char letter =
                    static_cast<char>((*c >= 'A' && *c <= 'Z') ? *c - 'A' + 'a' : *c);
                if (std::strchr("pdvamxc", letter) == nullptr || letter == '\0') {
                    list.warn(line, key,
                              "oform " + quoted(value, end) + " holds " + quoted(c, c + 1) +
                                  ", which is no layout letter (p d v a m x c): ignored");
                    break;
                }
            }
            break;
        case ValueKind::ignored:
            list.warn(line, key,
                      "tgrad is recognised and ignored: the lapse rate is fixed at 0.0065 K/m");
            break;
    }
}

bool isExtraKey(const char* key, const CheckOptions& options) {
    for (const std::string& extra : options.extraKeys) {
        if (equalsIgnoringCase(key, extra.c_str())) return true;
    }
    return false;
}

int editDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool isWord(const char* text) {  // a known key at the start of a line without '='
    for (int keyword = 0; settingsKeywords[keyword][0] != '\0'; ++keyword) {
        const std::size_t n = std::strlen(settingsKeywords[keyword]);
        std::string start(text, std::min(n, std::strlen(text)));
        if (equalsIgnoringCase(start.c_str(), settingsKeywords[keyword])) {
            const char after = text[start.size()];
            if (after == '\0' || after == ' ' || after == '\t' || after == ':') return true;
        }
    }
    return false;
}

}  // namespace

std::string numberText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string nearestKnownKey(const std::string& key, CheckedFile file, const CheckOptions& options) {
    const std::string lower = lowerCase(key);
    std::vector<std::string> known;
    for (int keyword = 0; keyword < settingsKeywordCount; ++keyword) {
        if (belongsTo(keyword, file)) known.emplace_back(settingsKeywords[keyword]);
    }
    for (const std::string& extra : options.extraKeys) known.push_back(lowerCase(extra));
    std::string best;
    // A known key that begins the unknown one (azimuth: azi), the longest such; then one that
    // the unknown key begins (stopf: stopflag).
    for (const std::string& candidate : known) {
        if (lower.size() > candidate.size() && lower.compare(0, candidate.size(), candidate) == 0 &&
            candidate.size() > best.size()) {
            best = candidate;
        }
    }
    if (!best.empty()) return best;
    for (const std::string& candidate : known) {
        if (lower.size() >= 2 && candidate.compare(0, lower.size(), lower) == 0) return candidate;
    }
    int bestDistance = maximumSuggestionEdits + 1;
    for (const std::string& candidate : known) {
        const int distance = editDistance(lower, candidate);
        if (distance < bestDistance && distance < static_cast<int>(candidate.size())) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

void checkSettingsLines(TextInput& input, CheckedFile file, const CheckOptions& options,
                        int (&lastLine)[settingsKeywordCount], std::vector<Finding>& findings) {
    FindingList list(findings, file);
    LineTracker tracker(list);
    LineBuffer buffer;
    int line = 0;
    while (!textInputFinished(input)) {
        const int length = tracker.read(buffer, input, line);
        if (length == 0) continue;
        char* equalsSign = std::strchr(buffer.text, '=');
        if (equalsSign == nullptr) {
            if (isWord(skipSpaceAndTab(buffer.text, buffer.text + length))) {
                list.warn(line, "",
                          "no '=' in " + quoted(buffer.text, buffer.text + length) +
                              ": the line is ignored (write key=value)");
            }
            continue;
        }
        *equalsSign = '\0';
        const char* key = buffer.text;
        const char* value = equalsSign + 1;
        const int keyword = findKeyword(key);
        if (keyword == keywordNotFound) {
            if (isExtraKey(key, options)) continue;
            const char* keyEnd = equalsSign;
            const char* trimmedStart = skipSpaceAndTab(key, keyEnd);
            const char* trimmedEnd = keyEnd;
            while (trimmedEnd != trimmedStart && isSpaceOrTab(trimmedEnd[-1])) --trimmedEnd;
            const std::string trimmed(trimmedStart, trimmedEnd);
            if (key[0] == '\0') {
                list.warn(line, "", "no key before '=': the line is ignored");
            } else if (trimmed.size() != std::strlen(key) &&
                       (findKeyword(trimmed.c_str()) != keywordNotFound ||
                        isExtraKey(trimmed.c_str(), options))) {
                list.warn(line, lowerCase(trimmed),
                          "blank around the key " + quoted(key, keyEnd) +
                              ": nothing is trimmed, so the key is unknown and the line is "
                              "ignored");
            } else {
                const std::string nearest = nearestKnownKey(key, file, options);
                list.warn(
                    line, "",
                    "unknown key " + quoted(key, keyEnd) + ": the line is ignored" +
                        (nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?"));
            }
            continue;
        }
        const std::string name = settingsKeywords[keyword];
        if (!belongsTo(keyword, file)) {
            list.warn(line, name,
                      file == CheckedFile::scenario
                          ? name + " belongs in Kestro.ini: the scenario reader ignores it"
                          : name + " belongs in the scenario: Kestro.ini's reader ignores it");
            continue;
        }
        if (lastLine[keyword] != 0) {
            list.warn(line, name,
                      name + " given again (also on line " + std::to_string(lastLine[keyword]) +
                          "): the last line wins");
        }
        lastLine[keyword] = line;
        checkValue(list, line, keyword, value);
    }
    tracker.finish(input, line);
}

bool checkWindProfileLines(TextInput& input, std::vector<Finding>& findings) {
    bool rowsLeftOut = false;
    FindingList list(findings, CheckedFile::windProfile);
    LineTracker tracker(list);
    LineBuffer buffer;
    static const char* const fieldNames[3] = {"altitude", "azimuth", "speed"};
    int line = 0;
    int rows = 0;
    double previousAltitude = 0.0;
    double previousAzimuth = 0.0;
    while (!textInputFinished(input)) {
        // A line cut by a NUL, read in pieces or holding control characters is not the row it
        // looks like.
        const std::size_t before = list.size();
        const int length = tracker.read(buffer, input, line);
        list.markSpoilsProfile(before);
        if (length == 0) continue;
        if (rows == windProfileCapacity) {
            list.warn(line, "",
                      "rows after the 5000th are not read: the profile ends at the row before");
            rowsLeftOut = true;
            break;
        }
        // The fields as the loader splits them: at blanks, tabs, commas and semicolons.
        const char* begins[4] = {};
        const char* ends[4] = {};
        int fieldCount = 0;
        const char* c = buffer.text;
        const char* end = buffer.text + length;
        auto separator = [](char x) { return x == ',' || x == ';' || x == ' ' || x == '\t'; };
        while (c != end && fieldCount < 4) {
            while (c != end && separator(*c)) ++c;
            if (c == end) break;
            begins[fieldCount] = c;
            while (c != end && !separator(*c)) ++c;
            ends[fieldCount++] = c;
        }
        while (c != end && separator(*c)) ++c;
        const bool moreThanFour = c != end;
        const std::size_t rowStart = list.size();
        double values[3] = {0.0, 0.0, 0.0};
        int numbers = 0;
        std::string notNumbers;
        for (int f = 0; f < std::min(fieldCount, 3); ++f) {
            values[f] = readNumber(begins[f], ends[f]);
            const NumberExtent extent = numberExtent(begins[f], ends[f]);
            if (extent.found) ++numbers;
            if (!extent.found || extent.end != ends[f]) {
                if (!notNumbers.empty()) notNumbers += ", ";
                notNumbers += std::string(fieldNames[f]) + " " + quoted(begins[f], ends[f]) +
                              " read as " + numberText(values[f]);
            }
        }
        if (rows == 0 && numbers == 0) {
            list.warn(line, "",
                      "the first row " + quoted(buffer.text, end) +
                          " holds no number (a title line?): it becomes a row of zeros");
        } else if (!notNumbers.empty()) {
            list.warn(line, "", "not a plain number: " + notNumbers);
        }
        if (fieldCount < 3 && !(rows == 0 && numbers == 0)) {
            list.warn(line, "",
                      "the row has " + std::to_string(fieldCount) +
                          " of its 3 fields (altitude azimuth speed): the missing ones are 0");
        }
        for (int f = 0; f < 3; ++f) {
            if (!std::isfinite(values[f])) {
                list.add(line, "", Severity::error,
                         std::string(fieldNames[f]) + " " + quoted(begins[f], ends[f]) +
                             " is beyond the range of a double: kestro refuses the profile");
            }
        }
        // Everything said so far about this line means it does not read as the row it looks
        // like. Of the judgements against the previous row, only a descent spoils the profile.
        list.markSpoilsProfile(rowStart);
        // Fields beyond the fourth are not read, which a profile of one's own may rely on; a raw
        // sounding's rows (pressure first) are caught by their text and their descent.
        if (moreThanFour) {
            list.warn(line, "",
                      "the row has more than 4 fields (altitude azimuth speed temperature): "
                      "the rest are not read");
        }
        if (rows > 0) {
            if (values[0] < previousAltitude) {
                const std::size_t descent = list.size();
                list.warn(line, "",
                          "altitude " + numberText(values[0]) + " m is below the previous row's " +
                              numberText(previousAltitude) +
                              " m: rows must ascend, or the lookup finds the wrong rows");
                list.markSpoilsProfile(descent);
            } else if (values[0] == previousAltitude) {
                list.warn(line, "",
                          "altitude " + numberText(values[0]) +
                              " m repeats the previous row's: at that altitude the earlier row "
                              "applies");
            }
            if (std::fabs(values[1] - previousAzimuth) > 180.0) {
                list.warn(line, "",
                          "azimuth steps from " + numberText(previousAzimuth) + " to " +
                              numberText(values[1]) +
                              " degrees: interpolated as plain numbers, the long way round "
                              "(no wrap at 360)");
            }
        }
        previousAltitude = values[0];
        previousAzimuth = values[1];
        ++rows;
    }
    tracker.finish(input, line);
    return rowsLeftOut;
}

}  // namespace kestro
