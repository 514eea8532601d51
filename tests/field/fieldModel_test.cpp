// The pieces of a strewn field that are plain functions: the random numbers, the mass classes,
// the class statistics and ellipses, the measures of a find.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldSampling.h"
#include "field/engine/fieldStatistics.h"

namespace kestro {
namespace {

TEST(FieldRandom, PhiloxKnownAnswerThroughBoxMuller) {
    // Random123's known answer for Philox4x32-10 with counter and key 0 is 6627e8d5 e169c58d
    // bc57ac4c 9b00dbd8; u1 = (0x6627e8d5e169c58d >> 11) 2^-53 + 2^-54 = 0.39904647084896455,
    // u2 = 0.7357127844834426, sqrt(-2 ln u1) cos(2 pi u2) = -0.12151797595308106 (python3).
    EXPECT_NEAR(normalDeviate(0, 0, 0), -0.12151797595308106, 1e-15);
}

TEST(FieldRandom, DeviatesDependOnSeedSampleAndQuantityOnly) {
    const double a = normalDeviate(42, 7, drawSpeed);
    EXPECT_EQ(normalDeviate(42, 7, drawSpeed), a);  // a pure function
    EXPECT_NE(normalDeviate(43, 7, drawSpeed), a);
    EXPECT_NE(normalDeviate(42, 8, drawSpeed), a);
    EXPECT_NE(normalDeviate(42, 7, drawAzimuth), a);
    // Indices beyond 32 bits reach the counter's second word.
    EXPECT_NE(normalDeviate(42, 7 + (1ull << 32), drawSpeed), a);
}

TEST(FieldRandom, DeviatesAreStandardNormal) {
    constexpr int n = 200000;
    double sum = 0.0, squares = 0.0;
    int beyondTwo = 0;
    for (int k = 1; k <= n; ++k) {
        const double x = normalDeviate(1, static_cast<std::uint64_t>(k), drawAltitude);
        sum += x;
        squares += x * x;
        if (std::fabs(x) > 2.0) ++beyondTwo;
    }
    const double mean = sum / n;
    // Standard errors: 1/sqrt(n) = 0.0022 for the mean, sqrt(2/n) = 0.0032 for the variance;
    // 4.55 % of a normal lies beyond 2 sigma (sd of the share 0.00047).
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.015);
    EXPECT_NEAR(static_cast<double>(beyondTwo) / n, 0.0455, 0.0025);
}

FieldInputs eventOf(double lowest, double highest, int count) {
    FieldInputs inputs;
    inputs.scenario.mass = 1.0;
    inputs.scenario.dia = 0.082;
    inputs.nominalDensity = sphereDensity(1.0, 82.0);
    inputs.ensemble.lowestMass = lowest;
    inputs.ensemble.highestMass = highest;
    inputs.ensemble.massCount = count;
    return inputs;
}

TEST(FieldClasses, LogSpacedWithExactEndsAndTheEventsOwnDiameter) {
    const std::vector<MassClass> classes = massClassesOf(eventOf(0.01, 1.0, 3));
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].mass, 0.01);
    EXPECT_NEAR(classes[1].mass, 0.1, 1e-16);
    EXPECT_EQ(classes[2].mass, 1.0);
    // The event's own mass keeps the event's diameter bit for bit.
    EXPECT_EQ(classes[2].diameterMetres, 0.082);
    // The same density throughout: d = 82 mm * (m / 1 kg)^(1/3); 82 * 0.01^(1/3) = 17.6664...
    EXPECT_NEAR(classes[0].diameter, 82.0 * std::cbrt(0.01), 1e-9);
    EXPECT_NEAR(classes[0].density, classes[2].density, 1e-9 * classes[2].density);
}

SampleOutcome landedAt(int sample, double north, double east) {
    SampleOutcome s;
    s.sample = sample;
    s.north = north;
    s.east = east;
    s.ending = FallEnding::landed;
    s.finalMass = 0.5;
    return s;
}

TEST(FieldStatistics, MeanAndOneSigmaEllipseOfTheLandedSamples) {
    FieldInputs inputs = eventOf(1.0, 1.0, 1);
    const std::vector<MassClass> classes = massClassesOf(inputs);
    // Around (100, 200): +-10 m north and +-5 m east, so the covariance is diag(200/3, 50/3),
    // the 1-sigma semi-axes sqrt(200/3) = 8.16497 m (north) and sqrt(50/3) = 4.08248 m.
    std::vector<SampleOutcome> samples = {landedAt(0, 99.0, 199.0), landedAt(1, 110.0, 200.0),
                                          landedAt(2, 90.0, 200.0), landedAt(3, 100.0, 205.0),
                                          landedAt(4, 100.0, 195.0)};
    SampleOutcome aloft = landedAt(5, 1e6, 1e6);
    aloft.ending = FallEnding::timeLimit;
    samples.push_back(aloft);
    const std::vector<MassClassSummary> summary = summarizeClasses(inputs, classes, samples);
    ASSERT_EQ(summary.size(), 1u);
    const MassClassSummary& c = summary[0];
    EXPECT_EQ(c.samples, 5);
    EXPECT_EQ(c.landed, 4);
    EXPECT_EQ(c.nominalNorth, 99.0);
    EXPECT_DOUBLE_EQ(c.meanNorth, 100.0);
    EXPECT_DOUBLE_EQ(c.meanEast, 200.0);
    EXPECT_NEAR(c.semiMajor, std::sqrt(200.0 / 3.0), 1e-12);
    EXPECT_NEAR(c.semiMinor, std::sqrt(50.0 / 3.0), 1e-12);
    EXPECT_NEAR(c.orientation, 0.0, 1e-12);

    // The same cross turned by 45 degrees toward the east: the major axis points north-east.
    const double r = std::sqrt(0.5);
    samples = {landedAt(0, 0, 0), landedAt(1, 10 * r, 10 * r), landedAt(2, -10 * r, -10 * r),
               landedAt(3, 5 * r, -5 * r), landedAt(4, -5 * r, 5 * r)};
    const MassClassSummary turned = summarizeClasses(inputs, classes, samples)[0];
    EXPECT_NEAR(turned.orientation, 45.0, 1e-9);
    EXPECT_NEAR(turned.semiMajor, std::sqrt(200.0 / 3.0), 1e-12);
}

TEST(FieldStatistics, FindMeasuredAlongAndAcrossTheFlightAndInSigmas) {
    FieldInputs inputs = eventOf(1.0, 1.0, 1);
    inputs.ensemble.finds.push_back(FieldFind{0.0, 0.0, 0.5, "at the launch point", 1});
    MassClassSummary c;
    c.mass = 1.0;
    c.nominalLanded = true;
    c.nominalFinalMass = 0.5;
    c.nominalNorth = 30.0;
    c.nominalEast = 40.0;
    c.landed = 10;
    c.meanNorth = 0.0;
    c.meanEast = 100.0;
    c.covarianceNN = 400.0;   // 20 m north
    c.covarianceEE = 2500.0;  // 50 m east
    c.covarianceNE = 0.0;
    // Flying east (azimuth 90): the find, 100 m west of the mean, is 100 m short (along -100)
    // and on the line (across 0); in sigmas 100 m / 50 m = 2.
    const std::vector<FindMeasure> measures = measureFinds(inputs, {c}, 90.0);
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].massClass, 0);
    EXPECT_NEAR(measures[0].toNominal, 50.0, 1e-9);  // 3-4-5
    EXPECT_NEAR(measures[0].toMean, 100.0, 1e-9);
    EXPECT_NEAR(measures[0].along, -100.0, 1e-9);
    EXPECT_NEAR(measures[0].across, 0.0, 1e-9);
    EXPECT_NEAR(measures[0].sigmaDistance, 2.0, 1e-12);
}

TEST(FieldShards, SlicesCoverEveryIndexOnce) {
    for (const std::int64_t total : {0, 1, 7, 100, 2413}) {
        for (int shards = 1; shards <= 9; ++shards) {
            std::int64_t next = 0;
            for (int k = 1; k <= shards; ++k) {
                const SampleRange range = shardRange(total, k, shards);
                EXPECT_EQ(range.begin, next);
                EXPECT_GE(range.end, range.begin);
                next = range.end;
            }
            EXPECT_EQ(next, total);
        }
    }
}

}  // namespace
}  // namespace kestro
