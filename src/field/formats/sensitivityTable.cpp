#include "field/formats/sensitivityTable.h"

#include <cstdio>

#include "base/numberText.h"

namespace kestro {

namespace {

std::string fixed(double value, int decimals) {
    char buffer[maxFixedNumberLength + 8];
    char* end = appendFixed(buffer, value, decimals, 0);
    return std::string(buffer, end);
}

}  // namespace

std::string sensitivityTable(double nominalMass, const std::vector<SensitivityRow>& rows) {
    std::string out = "# landing shift of the " + fixed(nominalMass, 5) +
                      " kg nominal fall per +1 sigma (central differences)\n";
    out += "quantity          sigma                along_m    across_m     total_m\n";
    for (const SensitivityRow& row : rows) {
        char line[256];
        std::snprintf(line, sizeof line, "%-17s %-18s %10s  %10s  %10s%s\n", row.quantity.c_str(),
                      row.sigma.c_str(), fixed(row.along, 1).c_str(), fixed(row.across, 1).c_str(),
                      fixed(row.total, 1).c_str(),
                      row.landed ? "" : "  (a differenced fall did not land)");
        out += line;
    }
    if (rows.empty()) out += "(no uncertainty above 0 in the event)\n";
    for (const SensitivityRow& row : rows) {
        if (!row.spread) continue;
        out += "# " + row.quantity +
               ": along_m and across_m are the landing's 1-sigma spread (no sign), the rows' "
               "shifts combined with their correlation\n";
    }
    return out;
}

}  // namespace kestro
