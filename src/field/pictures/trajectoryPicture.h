// The picture of the nominal fall (trajectory.png and trajectory.svg): altitude against the
// distance flown over the ground, and altitude against speed with the seconds since the start
// marked along it, with the end of the bright flight and the landing marked and labelled where
// the curves are not.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "field/engine/fieldTypes.h"

namespace kestro {

// trajectory.png (1600 x 1200 px) and trajectory.svg (1600 x 1200 pt) as (name, bytes), for
// the caller to write with its other files.
bool trajectoryPictureFiles(const FieldReport& report,
                            std::vector<std::pair<std::string, std::string>>& files,
                            std::string& error);

}  // namespace kestro
