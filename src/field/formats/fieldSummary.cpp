/*
 * Writes the short plain-text report of a finished field. It starts with a header: the event name,
 * or Strewn field when the name is empty, the number of mass classes and the samples per class.
 * Then come one line per class, one per find, one for the search, the warning count and the
 * results folder. The helpers append to the same string in that order.
 */
#include "field/formats/fieldSummary.h"

#include <charconv>
#include <cmath>

#include "base/numberText.h"
#include "flight/fall.h"

namespace kestro {

namespace {

void fixed(std::string& out, double value, int decimals) {
    appendDecimalsWithoutMinusZero(out, value, decimals);
}

// Six significant digits, as the CSV files write masses.
void significant(std::string& out, double value) {
    // General format at six significant digits, so 0.0123456789 gives 0.0123457 and 1234567 gives
    // 1.23457e+06. to_chars ignores the locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

// Six decimals of degrees, latitude then longitude, separated by a space.
void place(std::string& out, double latitude, double longitude) {
    fixed(out, latitude, 6);
    out += ' ';
    fixed(out, longitude, 6);
}

// The nominal sample's ending, for a class whose nominal fall did not land.
std::string nominalEnding(const FieldReport& report, int massClass) {
    // The class's sample numbered 0 is taken as its nominal; the result is unknown when the report
    // holds no such sample.
    for (const SampleOutcome& s : report.samples) {
        if (s.massClass == massClass && s.sample == 0) return fallEndingName(s.ending);
    }
    return "unknown";
}

void classLine(std::string& out, const FieldReport& report, const MassClassSummary& c) {
    out += "class " + std::to_string(c.massClass) + " (";
    significant(out, c.mass);
    out += " kg): nominal ";
    if (c.nominalLanded) {
        place(out, c.nominalLatitude, c.nominalLongitude);
    } else {
        out += "did not land (" + nominalEnding(report, c.massClass) + ")";
    }
    // Nothing follows the nominal when the class has no samples. The mean needs one landing and
    // the 1 sigma ellipse at least two, so with one landing the line ends with the mean and 1 of N
    // landed. An example line: class 2 (0.05 kg): nominal 45.100000 7.200000, mean 45.101200
    // 7.198300, 1 sigma 850 x 300 m along 35 deg, 180 of 200 landed.
    if (c.samples > 0) {
        if (c.landed > 0) {
            out += ", mean ";
            place(out, c.meanLatitude, c.meanLongitude);
            if (c.landed > 1) {
                out += ", 1 sigma ";
                fixed(out, c.semiMajor, 0);
                out += " x ";
                fixed(out, c.semiMinor, 0);
                out += " m along ";
                fixed(out, c.orientation, 0);
                out += " deg";
            }
        }
        out += ", " + std::to_string(c.landed) + " of " + std::to_string(c.samples) + " landed";
    }
    out += '\n';
}

void findLine(std::string& out, const FindMeasure& m) {
    out += "find ";
    out += m.find.label.empty() ? "(no label)" : m.find.label;
    out += " (";
    significant(out, m.find.mass);
    out += " kg, class " + std::to_string(m.massClass) + "): ";
    // The sigma distance comes first. Without it, the line gives the distance to the nominal
    // landing; with neither, it says the class did not land.
    if (std::isfinite(m.sigmaDistance)) {
        fixed(out, m.sigmaDistance, 2);
        out += " sigma from the class mean";
    } else if (std::isfinite(m.toNominal)) {
        out += "no spread to measure against, ";
        fixed(out, m.toNominal, 0);
        out += " m from the nominal landing";
    } else {
        out += "its class did not land";
    }
    out += '\n';
}

void coverText(std::string& out, const ShareCover& cover) {
    // The area in square metres is scaled to km2 with two decimals, so 2,500,000 m2 prints as 2.50
    // km2. A single tile is written in the singular.
    out += std::to_string(cover.tiles) + (cover.tiles == 1 ? " tile" : " tiles") + " (";
    fixed(out, cover.area * 1.0e-6, 2);
    out += " km2)";
}

// How many of the ranked search tiles hold 50 and 90 %, or why there are none.
void searchLine(std::string& out, const FieldSearch& search) {
    // Without a search, the line gives only the reason it was skipped.
    if (!search.made()) {
        out += "search: no regions or tiles, " + search.skipped + "\n";
        return;
    }
    out += "search: tiles of ";
    significant(out, search.options.tileSide);
    out += " m holding 50 %: ";
    coverText(out, search.half);
    out += ", 90 %: ";
    coverText(out, search.most);
    out += "; classes weighted " + classWeightingName(search.options) + "\n";
}

}  // namespace

// The caller counts the warnings and passes them in; the line only reports that they went to
// standard error.
std::string fieldSummaryText(const FieldReport& report, std::size_t warnings,
                             const std::string& folder) {
    std::string out = report.eventName.empty() ? std::string("Strewn field") : report.eventName;
    out += ": " + std::to_string(report.classes.size()) + " mass class" +
           (report.classes.size() == 1 ? "" : "es") + ", " +
           std::to_string(report.ensemble.samples) + " samples each\n";
    for (const MassClassSummary& c : report.classes) classLine(out, report, c);
    for (const FindMeasure& m : report.finds) findLine(out, m);
    searchLine(out, report.search);
    out += warnings == 0 ? std::string("no warnings")
                         : std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                               " about the event, on standard error";
    out += "\nresults in " + folder + "\n";
    return out;
}

}  // namespace kestro
