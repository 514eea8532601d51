// kestro-field's choice of physical model: --physics seed is the field as it always was, byte for
// byte; --physics full names itself in the run record, the maps and the pictures; the Euler loop
// flies the seed model only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldSampling.h"
#include "field/engine/shardFormat.h"
#include "flight/fallRecords.h"
#include "smallEvent.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const std::string event = test::smallEvent + "sigwazi=10\n";
const std::string& wind = test::smallWind;

test::ProgramResult field(const test::TempDir& dir, std::vector<std::string> arguments) {
    return test::fieldIn(dir, std::move(arguments));
}

TEST(FieldPhysics, SeedIsTheFieldAsItWasAndFullNamesItself) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), event);
    test::writeFile(dir.file("wind.txt"), wind);
    ASSERT_EQ(field(dir, {"-o", "plain"}).status, 0);
    ASSERT_EQ(field(dir, {"-o", "seed", "--physics", "seed"}).status, 0);
    ASSERT_EQ(field(dir, {"-o", "full", "--physics", "full"}).status, 0);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.file("plain"))) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_TRUE(test::readFile(dir.file("seed/" + name)) == test::readFile(entry.path()));
    }
    const auto seedRecord = nlohmann::json::parse(test::readFile(dir.file("seed/run.json")));
    EXPECT_FALSE(seedRecord.contains("physics"));
    const auto fullRecord = nlohmann::json::parse(test::readFile(dir.file("full/run.json")));
    EXPECT_EQ(fullRecord.at("physics").at("model"), "full");
    const auto map = nlohmann::json::parse(test::readFile(dir.file("full/field.geojson")));
    EXPECT_EQ(map.at("features").at(0).at("properties").at("physics"), "full");
    EXPECT_NE(test::readFile(dir.file("full/field.kml")).find("full physics"), std::string::npos);
    EXPECT_FALSE(test::readFile(dir.file("full/impacts.csv")) ==
                 test::readFile(dir.file("seed/impacts.csv")));
    // One term on its own is named as such, every other term as the seed's.
    ASSERT_EQ(field(dir, {"-o", "rotation", "--physics", "rotation"}).status, 0);
    const auto rotation = nlohmann::json::parse(test::readFile(dir.file("rotation/run.json")));
    EXPECT_EQ(rotation.at("physics").at("model"), "rotation");
    EXPECT_EQ(rotation.at("physics").at("drag").get<std::string>().rfind("seed:", 0), 0u);
}

// Stored fields stay reproducible: the bundled example and both validation events, flown whole
// with --physics seed, give the landings, fall lines and finds that kestro-field gave before the
// sounder models existed. The digests (FNV-1a, 64 bits: samplesChecksumOf) were taken from a
// build of that time and agree with this one; a change to the seed model's numbers, its
// sampling or these files' formatting breaks them.
TEST(FieldPhysics, SeedReproducesTheStoredFieldsOfTheExampleAndTheValidationFalls) {
    const struct {
        const char* folder;
        const char* event;
        std::uint64_t impacts, fallLine, finds;
    } cases[] = {
        {"examples", "strewn-field.txt", 0x7d724b75f4f4aa38, 0x221a02736469a4b9,
         0x760d86fc5b049d21},
        {"validation/murrili", "event.txt", 0xcfd7004cc9d06d0e, 0x73df04732806d3f9,
         0x733dc2f423f7277e},
        {"validation/winchcombe", "event.txt", 0x9881e0dac475253c, 0xdf6a518d7faa0f79,
         0xcd367014c740cae0},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string out = dir.file(fs::path(c.folder).filename().string());
        ASSERT_EQ(
            test::runExecutable(test::fieldExecutable(), test::projectSourceDir() + "/" + c.folder,
                                {c.event, "-q", "-o", out, "--physics", "seed"})
                .status,
            0);
        EXPECT_EQ(samplesChecksumOf(test::readFile(out + "/impacts.csv")), c.impacts);
        EXPECT_EQ(samplesChecksumOf(test::readFile(out + "/fallline.csv")), c.fallLine);
        EXPECT_EQ(samplesChecksumOf(test::readFile(out + "/finds.csv")), c.finds);
    }
}

// The terms on their own, for the shift each causes: a list in any order reads back under one
// name; an unknown term or an empty one is refused.
TEST(FieldPhysics, TermsByNameReadBackUnderOneName) {
    const struct {
        const char* name;
        bool known;
        const char* canonical;
    } cases[] = {
        {"seed", true, "seed"},
        {"full", true, "full"},
        {"rotation", true, "rotation"},
        {"drag,atmosphere", true, "atmosphere,drag"},
        {"atmosphere,drag,wind,gravity,rotation", true, "atmosphere,drag,wind,gravity,rotation"},
        {"curvature,atmosphere,drag,wind,gravity,rotation", true, "full"},
        {"wind,wind", true, "wind"},
        {"sound", false, ""},
        {"drag,", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsChoice physics;
        std::string error;
        EXPECT_EQ(physicsFromName(c.name, physics, error), c.known) << error;
        if (c.known) {
            EXPECT_EQ(physicsName(physics), c.canonical);
        } else {
            EXPECT_TRUE(physics.seed());
            EXPECT_NE(error.find("is not a physical model"), std::string::npos);
        }
    }
}

// The shape and its uncertainty are drawn like every other input, listed by the sensitivity
// budget and kept in run.json; the seed model's drag has no shape, so they need the curves.
TEST(FieldPhysics, AShapeIsDrawnWithTheDragCurvesAndRefusedWithoutThem) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), event + "cubicity=0.5\nsigcubicity=0.2\n");
    test::writeFile(dir.file("wind.txt"), wind);
    const test::ProgramResult seed = field(dir, {"-o", "seed"});
    EXPECT_EQ(seed.status, 1);
    EXPECT_NE(seed.errorOutput.find("sigcubicity shape the drag curves"), std::string::npos)
        << seed.errorOutput;
    EXPECT_FALSE(test::fileExists(dir.file("seed/run.json")));

    const test::ProgramResult full =
        field(dir, {"-o", "full", "--physics", "full", "--sensitivity"});
    ASSERT_EQ(full.status, 0) << full.errorOutput;
    EXPECT_NE(full.output.find("shape (cubicity)"), std::string::npos) << full.output;
    const auto record = nlohmann::json::parse(test::readFile(dir.file("full/run.json")));
    EXPECT_EQ(record.at("ensemble").at("cubicity"), 0.5);
    EXPECT_EQ(record.at("ensemble").at("sigma").at("cubicity"), 0.2);
    // The drawn shapes spread the landings beyond those of the half-way shape alone.
    test::writeFile(dir.file("event.txt"), event + "cubicity=0.5\n");
    ASSERT_EQ(field(dir, {"-o", "fixed", "--physics", "full"}).status, 0);
    EXPECT_FALSE(test::readFile(dir.file("fixed/impacts.csv")) ==
                 test::readFile(dir.file("full/impacts.csv")));
}

// The tumbling factor and its uncertainty: refused by the seed model as the shape is, drawn
// within 0.5..2 even at the widest sigma, listed by the sensitivity budget, kept in run.json.
TEST(FieldPhysics, ATumblingFactorIsDrawnInItsRangeWithTheDragCurvesAndRefusedWithoutThem) {
    test::TempDir dir;
    test::writeFile(dir.file("wind.txt"), wind);
    for (const char* key : {"tumble=1.3\n", "sigtumble=0.2\n"}) {
        SCOPED_TRACE(key);
        test::writeFile(dir.file("event.txt"), event + key);
        const test::ProgramResult seed = field(dir, {"-o", "seed"});
        EXPECT_EQ(seed.status, 1);
        EXPECT_NE(seed.errorOutput.find("tumble and sigtumble scale the frontal area"),
                  std::string::npos)
            << seed.errorOutput;
        EXPECT_FALSE(test::fileExists(dir.file("seed/run.json")));
    }

    test::writeFile(dir.file("event.txt"), event + "tumble=1.2\nsigtumble=1\n");
    FieldInputs inputs;
    std::vector<Fault> errors;
    ASSERT_TRUE(readFieldInputs("event.txt", "", inputs, errors, dir.path())) << errors.size();
    const MassClass massClass = massClassesOf(inputs).front();
    auto fall = std::make_unique<FallInputs>();
    double lowest = 2.0, highest = 0.5;
    int inside = 0;
    for (int sample = 1; sample <= 400; ++sample) {
        prepareSample(*fall, inputs, massClass, drawSampleInputs(inputs, massClass, sample),
                      sample);
        const double tumble = fall->factors.tumble;
        ASSERT_TRUE(tumble >= 0.5 && tumble <= 2.0) << sample << ": " << tumble;
        lowest = std::min(lowest, tumble);
        highest = std::max(highest, tumble);
        if (tumble > 0.5 && tumble < 2.0) ++inside;
    }
    prepareSample(*fall, inputs, massClass, drawSampleInputs(inputs, massClass, 0), 0);
    EXPECT_EQ(fall->factors.tumble, 1.2);  // the nominal fall is never drawn
    EXPECT_EQ(lowest, 0.5);
    EXPECT_EQ(highest, 2.0);
    EXPECT_GT(inside, 200);  // held at the bounds, not piled up on them

    test::writeFile(dir.file("event.txt"), event + "tumble=1.2\nsigtumble=0.25\n");
    const test::ProgramResult full =
        field(dir, {"-o", "full", "--physics", "full", "--sensitivity"});
    ASSERT_EQ(full.status, 0) << full.errorOutput;
    EXPECT_NE(full.output.find("tumbling area"), std::string::npos) << full.output;
    const auto record = nlohmann::json::parse(test::readFile(dir.file("full/run.json")));
    EXPECT_EQ(record.at("ensemble").at("tumble"), 1.2);
    EXPECT_EQ(record.at("ensemble").at("sigma").at("tumble"), 0.25);
}

// A shape by name is its cubicity: a cube flies as cubicity 1 does, and the name is kept in
// run.json. An unknown name, or a name beside a cubicity, is one line naming the event's line and
// nothing is written.
TEST(FieldPhysics, AShapeByNameIsItsCubicityAndABadOneIsOneLine) {
    test::TempDir dir;
    test::writeFile(dir.file("wind.txt"), wind);
    test::writeFile(dir.file("event.txt"), event + "shape=Cube\n");
    ASSERT_EQ(field(dir, {"-o", "named", "--physics", "full"}).status, 0);
    test::writeFile(dir.file("event.txt"), event + "cubicity=1\n");
    ASSERT_EQ(field(dir, {"-o", "number", "--physics", "full"}).status, 0);
    EXPECT_TRUE(test::readFile(dir.file("named/impacts.csv")) ==
                test::readFile(dir.file("number/impacts.csv")));
    const auto record = nlohmann::json::parse(test::readFile(dir.file("named/run.json")));
    EXPECT_EQ(record.at("ensemble").at("shape"), "cube");
    EXPECT_EQ(record.at("ensemble").at("cubicity"), 1.0);

    const struct {
        const char* keys;
        const char* error;
    } cases[] = {
        {"shape=brick\n", "event.txt:18: 'shape' is 'brick', not a known shape (sphere, cube)\n"},
        {"shape=cube\ncubicity=0.5\n", "event.txt:18: give shape or cubicity, not both\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        test::writeFile(dir.file("event.txt"), event + c.keys);
        const test::ProgramResult bad = field(dir, {"-o", "bad", "--physics", "full"});
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.errorOutput, std::string("kestro-field: ERROR: ") + c.error);
        EXPECT_FALSE(test::fileExists(dir.file("bad")));
    }
}

// A sounding's air is flown by the atmosphere term and named in run.json and the captions; the
// seed model refuses it, and a file that cannot give air is one line naming its line, with
// nothing written.
TEST(FieldPhysics, ASoundingsAirIsFlownAndABadAirFileIsOneLine) {
    test::TempDir dir;
    test::writeFile(dir.file("wind.txt"), wind);
    test::writeFile(dir.file("air.txt"),
                    "# altitude temperature pressure humidity\n0 300 101000 0.5\n"
                    "5000 270 55000 0.3\n12000 215 19500 nan\n");
    test::writeFile(dir.file("event.txt"), event + "air=air.txt\n");
    ASSERT_EQ(field(dir, {"-o", "air", "--physics", "full"}).status, 0);
    const auto record = nlohmann::json::parse(test::readFile(dir.file("air/run.json")));
    EXPECT_EQ(record.at("air").at("path"), "air.txt");
    EXPECT_EQ(record.at("air").at("rows"), 3);
    EXPECT_NE(test::readFile(dir.file("air/field.kml")).find("full physics, air air.txt"),
              std::string::npos);
    test::writeFile(dir.file("event.txt"), event);
    ASSERT_EQ(field(dir, {"-o", "standard", "--physics", "full"}).status, 0);
    EXPECT_FALSE(test::readFile(dir.file("air/impacts.csv")) ==
                 test::readFile(dir.file("standard/impacts.csv")));

    const struct {
        const char* physics;
        const char* air;
        const char* error;
    } cases[] = {
        {"seed", "0 300 101000 0.5\n5000 270 55000 0.3\n",
         "event.txt: air gives the air of the atmosphere term of --physics full or atmosphere; the "
         "seed model's air is the polytrope from tnn"},
        {"drag", "0 300 101000 0.5\n5000 270 55000 0.3\n",
         "event.txt: air gives the air of the atmosphere term"},
        // Altitude and pressure only: no temperature column.
        {"full", "# altitude pressure\n0 101000\n5000 55000\n",
         "air.txt:2: not a row of altitude (m), temperature (K), pressure (Pa) and an optional "
         "relative humidity (0 to 1 or nan): '0 101000'"},
        {"full", "0 300 101000 0.5\n5000 warm 55000 0.3\n", "air.txt:2: not a row of altitude"},
        {"full", "0 300 101000 0.5\n5000 270 55000 0.3\n3000 280 70000 0.4\n",
         "air.txt:3: altitudes do not ascend"},
        {"full", "0 300 101000 50\n5000 270 55000 30\n",
         "air.txt:1: relative humidity outside 0 to 1 (a percentage?)"},
        {"full", "0 300 101000 0.5\n", "air.txt: fewer than two rows of air"},
        {"full", "0 27 101000 0.5\n5000 -3 55000 0.3\n",
         "air.txt:1: temperature 27 K is not air's (150 to 350 K; degrees Celsius?)"},
        {"full", "0 300 1010 0.5\n5000 270 550 0.3\n",
         "air.txt:1: pressure 1010 Pa at 0 m is far from the standard atmosphere's 101325 Pa "
         "(hPa or kPa?)"},
        {"full", "0 300 55000 0.5\n5000 270 101000 0.3\n",
         "air.txt:2: pressure does not fall with altitude"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.air);
        test::writeFile(dir.file("air.txt"), c.air);
        test::writeFile(dir.file("event.txt"), event + "air=air.txt\n");
        const test::ProgramResult bad = field(dir, {"-o", "bad", "--physics", c.physics});
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.errorOutput.rfind(std::string("kestro-field: ERROR: ") + c.error, 0), 0u)
            << bad.errorOutput;
        EXPECT_EQ(std::count(bad.errorOutput.begin(), bad.errorOutput.end(), '\n'), 1)
            << bad.errorOutput;
        EXPECT_FALSE(test::fileExists(dir.file("bad")));
    }
}

TEST(FieldPhysics, TheEulerLoopFliesTheSeedModelOnly) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), event);
    test::writeFile(dir.file("wind.txt"), wind);
    const test::ProgramResult result =
        field(dir, {"-o", "out", "--integrator", "euler", "--physics", "full"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errorOutput.find("--physics full flies with the adaptive integrator"),
              std::string::npos)
        << result.errorOutput;
    EXPECT_FALSE(test::fileExists(dir.file("out/run.json")));
    EXPECT_EQ(field(dir, {"-o", "out", "--physics", "sound"}).status, 2);
}

}  // namespace
}  // namespace kestro
