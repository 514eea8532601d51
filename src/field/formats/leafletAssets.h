// Leaflet's script and style sheet, inlined into the map page field.html. Read from Debian's
// libjs-leaflet when the build was configured (KESTRO_LEAFLET_DIR), without its source map
// comment; neither holds "</script" or "</style".
#pragma once

#include <string_view>

namespace kestro {

std::string_view leafletScript();
std::string_view leafletStyle();

}  // namespace kestro
