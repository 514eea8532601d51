// The records of one fall, by value: what it is flown from (the inputs, which a flight only
// reads) and what changes as it flies (the state). A program or a thread holds one `Fall` per
// fall it flies at a time; nothing else carries state between steps.
#pragma once

#include "environment/environmentSample.h"
#include "environment/windProfile.h"
#include "flight/bodyModel.h"
#include "flight/flightState.h"
#include "flight/integrationLoop.h"
#include "physics/soundingAir.h"
#include "physics/terrain.h"
#include "settings/precisionSettings.h"
#include "settings/scenarioParameters.h"

namespace kestro {

// What a strewn field's sample changes beyond the scenario's keys. Neutral for a single run:
// multiplying by exactly 1 leaves every bit.
struct SampleFactors {
    double drag = 1.0;  // factor on the drag coefficient (either model)
    // Shape between the sphere (0) and the cube (1), for the published drag curves of the sound
    // model (PhysicsChoice::dragCurves); the seed model's drag has no shape.
    double cubicity = 0.0;
    // Factor on the frontal area the curves are referred to, for a tumbling, irregular stone
    // (with the curves only; 1: the reference cross-section itself).
    double tumble = 1.0;
};

struct FallInputs {
    PrecisionSettings precision;
    ScenarioParameters scenario;
    WindProfile windProfile;  // fixed 5000 rows; flown when the scenario's wdata is on
    SampleFactors factors;
    // A sounding's own air for the standard atmosphere's term (PhysicsChoice::standardAtmosphere),
    // shared read-only by every fall of a run; null: the standard atmosphere itself.
    const SoundingAir* air = nullptr;
};

// Where a fall over a digital elevation model could not find the ground: the point where its path,
// below the raster's highest height, reached a place whose height the raster cannot give (a void,
// or off the raster). The fall ends there (as notFinite) and a caller refuses the run, since a
// landing without its ground is no landing; status ok when the fall had no such point.
struct TerrainFault {
    TerrainStatus status = TerrainStatus::ok;
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
};

// Everything a flight sets up or changes. setUpFall starts from a fresh one, so that no fall
// depends on the one flown before it in the same record.
struct FallState {
    EnvironmentSample environment;
    EnvironmentCache environmentCache;
    BodyModel body;
    BodyGeometryCache bodyGeometryCache;
    FlightState flight;
    IntegrationLoop loop;
    TerrainFault terrainFault;
};

struct Fall {
    FallInputs in;
    FallState state;
};

}  // namespace kestro
