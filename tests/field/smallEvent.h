// A small event for the program's tests: three mass classes of six Monte Carlo samples each over
// a four-row wind profile, landing a few kilometres east-north-east of 51.5 N 1.2 W in a fraction
// of a second. Tests add the keys they are about; `fieldIn` runs kestro-field on `event.txt` in a
// folder, quietly.
#pragma once

#include <string>
#include <vector>

#include "support/testSupport.h"

namespace kestro::test {

inline const std::string smallEvent =
    "lat=51.5\nlon=-1.2\nalt=8000\nvel=1500\ninc=50\nazi=250\nmass=0.4\ndia=60\n"
    "wdata=true\natmfile=wind.txt\nmassmin=0.05\nmassmax=1\nmasscount=3\nsamples=6\n"
    "sigvel=50\nseed=7\n";
inline const std::string smallWind = "0 250 3\n3000 260 9\n6000 270 14\n10000 275 20\n";

inline ProgramResult fieldIn(const TempDir& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"event.txt", "-q"});
    return runExecutable(fieldExecutable(), dir.path(), arguments);
}

}  // namespace kestro::test
