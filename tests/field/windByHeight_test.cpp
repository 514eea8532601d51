// The wind's uncertainty by height (windsigma, wind2, windcorrelation): the draws have the
// stated sigma and the correlation exp(-|dz| / L) over height, a sigma of 0 leaves the field as it
// was, a second profile equal to the first gives sigma 0, and bad inputs are refused with one
// line naming the file and line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "environment/environmentSample.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldSampling.h"
#include "flight/fallRecords.h"
#include "smallEvent.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const std::string& event = test::smallEvent;
const std::string& wind = test::smallWind;

test::ProgramResult field(const test::TempDir& dir, std::vector<std::string> arguments) {
    return test::fieldIn(dir, std::move(arguments));
}

// Many samples' perturbations of the east and north wind at rows of different heights and
// sigmas: each row's spread is its sigma and two rows correlate as exp(-|dz| / L), the
// components not at all (sampling errors: 1/sqrt(2n) of a sigma, (1 - rho^2)/sqrt(n) of a
// correlation, n = 20000; the tolerances are about four of them).
TEST(WindByHeight, DrawsHaveTheirSigmaAndCorrelateAsTheKernel) {
    FieldInputs inputs;
    inputs.ensemble.seed = 20210228;
    inputs.ensemble.windByHeight.correlation = 2000.0;
    const double altitudes[] = {0.0, 500.0, 2000.0, 6000.0};
    const double sigmas[] = {1.0, 2.0, 3.0, 0.5};
    for (int r = 0; r < 4; ++r) {
        inputs.windRows.push_back(WindProfileRow{altitudes[r], 250.0 + 10.0 * r, 8.0, 0.0});
        inputs.windSigmaRows.push_back(WindSigmaRow{sigmas[r], sigmas[r]});
    }
    const MassClass massClass{0.4, 60.0, 0.06, 3500.0};
    const auto in = std::make_unique<FallInputs>();
    constexpr int draws = 20000;
    // Per row, the drawn east and north perturbation in units of the row's sigma.
    std::vector<std::vector<double>> east(4), north(4);
    for (int sample = 1; sample <= draws; ++sample) {
        prepareSample(*in, inputs, massClass, drawSampleInputs(inputs, massClass, sample), sample);
        for (int r = 0; r < 4; ++r) {
            const WindProfileRow& row = in->windProfile.rows[r];
            const Vector3 drawn = windVectorOf(row.azimuth, row.speed);
            const Vector3 nominal = windVectorOf(inputs.windRows[r].azimuth, 8.0);
            east[r].push_back((drawn.z - nominal.z) / sigmas[r]);
            north[r].push_back((drawn.x - nominal.x) / sigmas[r]);
        }
    }
    auto moment = [](const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
        return sum / static_cast<double>(a.size());
    };
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_NEAR(std::sqrt(moment(east[r], east[r])), 1.0, 0.03);
        EXPECT_NEAR(std::sqrt(moment(north[r], north[r])), 1.0, 0.03);
        EXPECT_NEAR(moment(east[r], north[r]), 0.0, 0.03) << "the components are independent";
    }
    const struct {
        int lower, upper;
        double correlation;  // exp(-dz / 2000 m)
    } pairs[] = {
        {0, 1, 0.77880078307140488},   // dz 500 m
        {1, 2, 0.47236655274101469},   // dz 1500 m
        {0, 2, 0.36787944117144233},   // dz 2000 m
        {2, 3, 0.13533528323661270},   // dz 4000 m
        {0, 3, 0.049787068367863944},  // dz 6000 m
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p.lower) + "-" + std::to_string(p.upper));
        EXPECT_NEAR(moment(east[p.lower], east[p.upper]), p.correlation, 0.03);
        EXPECT_NEAR(moment(north[p.lower], north[p.upper]), p.correlation, 0.03);
    }
}

// The sigma at each profile row as read: a windsigma file linear in altitude and held beyond its
// ends; a second profile's half difference per component (hand values from the rows' vectors,
// east = -v sin(azimuth), north = -v cos(azimuth)); a second profile equal to the first gives 0.
TEST(WindByHeight, SigmaAtTheProfileRowsAsRead) {
    const struct {
        const char* key;
        const char* file;
        WindSigmaRow want[4];
        const char* why;
    } cases[] = {
        {"windsigma",
         "1000 1\n5000 3\n",
         {{1, 1}, {2, 2}, {3, 3}, {3, 3}},
         "linear between rows, the end rows' beyond them"},
        {"windsigma",
         "# comments and blank lines are skipped\n\n-100,0.5\n",
         {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}},
         "one row holds for every height"},
        {"wind2",
         "0 250 3\n3000 260 9\n6000 270 14\n10000 275 20\n",
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         "the same profile differs by nothing"},
        // At 3000 m: the first 9 m/s from 260 (east 8.8632698, north 1.5628336), the second
        // halfway between 4 and 8 m/s from 270 (east 6, north 0); at 10000 m the second's top
        // row (east 8) against 20 m/s from 275 (east 19.923894, north -1.7431149).
        {"wind2",
         "0 270 4\n6000 270 8\n",
         {{0.5 * 1.1809221376422747, 0.5 * 1.0260604299770058},
          {0.5 * 2.863269777109872, 0.5 * 1.562833599002373},
          {3, 0},
          {0.5 * 11.92389396183491, 0.5 * 1.7431148549531579}},
         "half the difference per component, the second interpolated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir;
        test::writeFile(dir.file("event.txt"), event + c.key + "=sigma.txt\n");
        test::writeFile(dir.file("wind.txt"), wind);
        test::writeFile(dir.file("sigma.txt"), c.file);
        FieldInputs inputs;
        std::vector<Fault> errors;
        ASSERT_TRUE(readFieldInputs("event.txt", "", inputs, errors, dir.path()))
            << (errors.empty() ? "" : errors.front().text);
        ASSERT_EQ(inputs.windSigmaRows.size(), 4u);
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(inputs.windSigmaRows[r].east, c.want[r].east, 1e-12) << r;
            EXPECT_NEAR(inputs.windSigmaRows[r].north, c.want[r].north, 1e-12) << r;
        }
    }
}

// A sigma of 0 at every height draws nothing: every file of the field keeps its bytes but the run
// record, which names the keys. A sigma above 0 moves the samples, is listed by --sensitivity,
// and its one row there is the spread the Monte Carlo samples show (linear for 2 m/s).
TEST(WindByHeight, ZeroSigmaKeepsTheFieldAndTheSensitivityRowIsTheSamplesSpread) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), event);
    test::writeFile(dir.file("wind.txt"), wind);
    test::writeFile(dir.file("zero.txt"), "0 0\n");
    ASSERT_EQ(field(dir, {"-o", "plain"}).status, 0);
    test::writeFile(dir.file("event.txt"), event + "windsigma=zero.txt\nwindcorrelation=1500\n");
    ASSERT_EQ(field(dir, {"-o", "zero"}).status, 0);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.file("plain"))) {
        const std::string name = entry.path().filename().string();
        if (name == "run.json") continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(test::readFile(dir.file("zero/" + name)) == test::readFile(entry.path()));
    }
    const auto plain = nlohmann::json::parse(test::readFile(dir.file("plain/run.json")));
    EXPECT_FALSE(plain.at("ensemble").at("sigma").contains("wind_by_height"));
    const auto zero = nlohmann::json::parse(test::readFile(dir.file("zero/run.json")));
    const auto& byHeight = zero.at("ensemble").at("sigma").at("wind_by_height");
    EXPECT_EQ(byHeight.at("windsigma"), "zero.txt");
    EXPECT_EQ(byHeight.at("correlation_m"), 1500.0);

    // Only the wind by height uncertain, one class of the event's mass.
    test::writeFile(dir.file("two.txt"), "0 2\n");
    test::writeFile(dir.file("event.txt"),
                    "lat=51.5\nlon=-1.2\nalt=8000\nvel=1500\ninc=50\nazi=250\nmass=0.4\ndia=60\n"
                    "wdata=true\natmfile=wind.txt\nsamples=1000\nseed=3\nwindsigma=two.txt\n");
    const test::ProgramResult drawn = field(dir, {"-o", "two", "--sensitivity"});
    ASSERT_EQ(drawn.status, 0) << drawn.errorOutput;
    std::istringstream lines(drawn.output);
    std::string line;
    double total = 0.0;
    while (std::getline(lines, line)) {
        if (line.rfind("wind by height    2 m/s L=2000 m", 0) == 0) {
            total = std::stod(line.substr(line.find_last_of(' ')));
        }
    }
    ASSERT_GT(total, 0.0) << drawn.output;
    // The ellipse's semi-axes by their column names: the trace of the samples' covariance, as
    // the row's total; its sampling error is about 1/sqrt(2 * 1000) of it.
    std::istringstream csv(test::readFile(dir.file("two/fallline.csv")));
    std::vector<std::string> header, values;
    for (std::vector<std::string>* cells : {&header, &values}) {
        std::getline(csv, line);
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) cells->push_back(cell);
    }
    ASSERT_EQ(header.size(), values.size());
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) return std::stod(values[i]);
        }
        ADD_FAILURE() << "no column " << name;
        return 0.0;
    };
    const double spread = std::hypot(column("sigma_major_m"), column("sigma_minor_m"));
    EXPECT_NEAR(spread / total, 1.0, 0.05) << spread << " " << total;
}

// Bad inputs: one line naming the file and line, status 1, nothing written.
TEST(WindByHeight, BadInputsAreRefusedWithOneLine) {
    const struct {
        const char* keys;   // added to the event (its lines 17 and on)
        const char* sigma;  // sigma.txt
        const char* where;  // the file and line named
    } cases[] = {
        {"windsigma=missing.txt\n", "0 1\n", "event.txt:17: cannot read windsigma 'missing.txt'"},
        {"windsigma=sigma.txt\n", "0 1\n1000 abc\n", "sigma.txt:2: '1000 abc' is not two numbers"},
        {"windsigma=sigma.txt\n", "0 1\n1000 -1\n", "sigma.txt:2: the wind's 1-sigma -1 m/s"},
        {"windsigma=sigma.txt\n", "1000 1\n500 1\n", "sigma.txt:2: altitudes must ascend"},
        {"windsigma=sigma.txt\n", "0 1 2\n", "sigma.txt:1: a row holds 2 numbers"},
        {"windsigma=sigma.txt\n", "\n", "sigma.txt: holds no row"},
        {"windsigma=sigma.txt\nwind2=wind.txt\n", "0 1\n", "event.txt:18: windsigma and wind2"},
        {"windsigma=sigma.txt\nwindcorrelation=0\n", "0 1\n", "event.txt:18: 'windcorrelation'"},
        {"windsigma=sigma.txt\nwindcorrelation=-5\n", "0 1\n", "event.txt:18: 'windcorrelation'"},
        {"windsigma=sigma.txt\nwindperrow=true\n", "0 1\n", "event.txt:18: windperrow and"},
        {"windcorrelation=2000\n", "0 1\n", "event.txt:17: windcorrelation needs windsigma"},
        {"wind2=sigma.txt\n", "0 250 3\n3000 abc 9\n", "sigma.txt:2:"},
        {"wdata=false\nwindsigma=sigma.txt\n", "0 1\n", "event.txt:18: windsigma needs a wind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        test::TempDir dir;
        test::writeFile(dir.file("event.txt"), event + c.keys);
        test::writeFile(dir.file("wind.txt"), wind);
        test::writeFile(dir.file("sigma.txt"), c.sigma);
        const test::ProgramResult result = field(dir, {"-o", "out"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errorOutput.find('\n'), result.errorOutput.size() - 1)
            << result.errorOutput;
        EXPECT_NE(result.errorOutput.find(c.where), std::string::npos) << result.errorOutput;
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
}

}  // namespace
}  // namespace kestro
