// The University of Wyoming's sounding page (TEXT:LIST) saved as text: a table of 7-character
// columns under a header line "PRES HGHT TEMP DWPT ... DRCT SKNT ...", speeds in knots, blank
// fields for missing values, then the station information with its elevation.
#pragma once

#include <cstdio>

#include "wind/sounding.h"

namespace kestro {

// Reads the first sounding of the page. Fails when there is no column header with HGHT, DRCT
// and SKNT, or no data line under it.
Sounding readWyomingSounding(std::FILE* file);

}  // namespace kestro
