// The arrows between the source folders run one way. One table says which folders each folder's
// files may include; the layers are listed bottom up and a folder may only name folders listed
// before it, so the table itself can hold no arrow upwards and no circle. Every quoted include
// under src/ must follow it, and every folder must have its row: a new folder is placed in the
// house on purpose, not by accident.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/testSupport.h"

namespace kestro {
namespace {

struct Layer {
    std::string folder;               // relative to src/; its subfolders belong to it unless listed
    std::vector<std::string> mayUse;  // folders whose headers its files may include
};

const std::vector<Layer>& allowedArrows() {
    static const std::vector<Layer> table = {
        {"base", {}},
        {"settings", {"base"}},
        {"environment", {"base", "settings"}},
        // The sound models stand alone so that any force model and the tests can use them.
        {"physics", {"base"}},
        {"flight", {"base", "settings", "environment", "physics"}},
        {"output", {"base", "settings", "environment", "flight"}},
        {"check", {"base", "settings", "environment", "flight"}},
        // The programs and their rooms.
        {"run", {"base", "settings", "environment", "flight", "output"}},
        {"wind", {"base", "settings", "environment", "physics"}},
        // The field's reader tells a raw sounding given as a wind profile by kestro-wind's rule.
        {"field/engine", {"base", "settings", "environment", "physics", "flight", "check", "wind"}},
        // kestro-check's program judges an event of kestro-field by the field's reader.
        {"check/program",
         {"base", "settings", "environment", "physics", "flight", "check", "field/engine"}},
        {"field/formats", {"base", "settings", "environment", "flight", "field/engine"}},
        {"field/pictures",
         {"base", "settings", "environment", "flight", "field/engine", "field/formats"}},
        {"field",
         {"base", "settings", "environment", "physics", "flight", "output", "check", "field/engine",
          "field/formats", "field/pictures"}},
    };
    return table;
}

// The row a folder belongs to: its own, or that of the nearest listed folder above it
// (flight/adaptive belongs to flight). -1 when no row holds it.
int layerOf(const std::string& folder) {
    const auto& table = allowedArrows();
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string& name = table[i].folder;
        const bool inside = folder == name || folder.rfind(name + "/", 0) == 0;
        if (inside && name.size() >= bestLength) {
            best = static_cast<int>(i);
            bestLength = name.size();
        }
    }
    return best;
}

TEST(Layering, TheTableHoldsNoArrowUpwards) {
    const auto& table = allowedArrows();
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (const std::string& used : table[i].mayUse) {
            const int target = layerOf(used);
            ASSERT_GE(target, 0) << table[i].folder << " names an unlisted folder " << used;
            EXPECT_LT(target, static_cast<int>(i))
                << table[i].folder << " -> " << used << " points up the table";
        }
    }
}

TEST(Layering, EveryIncludeFollowsTheTable) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(test::projectSourceDir()) / "src";
    const auto& table = allowedArrows();
    bool sawNestedFolder = false;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const std::string folder = entry.path().parent_path().lexically_relative(source).string();
        sawNestedFolder = sawNestedFolder || folder.find('/') != std::string::npos;
        const int layer = layerOf(folder);
        ASSERT_GE(layer, 0) << folder << " has no row in the table of arrows";
        const auto& mayUse = table[static_cast<std::size_t>(layer)].mayUse;

        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind("#include \"", 0) != 0) continue;
            const std::size_t end = line.find('"', 10);
            const std::string header = line.substr(10, end - 10);
            const std::size_t slash = header.rfind('/');
            if (slash == std::string::npos) continue;  // a file beside it or one generated for it
            const int target = layerOf(header.substr(0, slash));
            if (target == layer) continue;
            const bool allowed =
                target >= 0 && std::any_of(mayUse.begin(), mayUse.end(), [&](const auto& used) {
                    return layerOf(used) == target;
                });
            EXPECT_TRUE(allowed) << entry.path().lexically_relative(source).string() << ": " << line
                                 << " is not an arrow of the table";
        }
    }
    EXPECT_TRUE(sawNestedFolder) << "the walk should reach the rooms of the field program";
}

}  // namespace
}  // namespace kestro
