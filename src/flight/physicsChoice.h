// Which physical model a fall is flown with. The seed model is the Euler loop's own (a polytrope
// air from the sea-level temperature, one Mach curve at 343 m/s, gravity by the radius ratio, a
// flat non-rotating frame, wind interpolated as azimuth and speed); every other choice is a
// sounder term from the physics library, used only by the adaptive integrator. kestro RUN always
// flies the seed model.
#pragma once

namespace kestro {

struct PhysicsChoice {
    // Air of the U.S. Standard Atmosphere 1976 by height: density, the speed of sound of its
    // temperature (so the Mach number), and Sutherland's viscosity for the Reynolds number.
    bool standardAtmosphere = false;
    // Drag coefficient from the published sphere and cube curves over Mach number, blended by the
    // fall's cubicity (FallInputs::factors), with the low-Reynolds factor; in place of the seed's
    // two Mach candidates.
    bool dragCurves = false;
    // Wind between profile rows interpolated as a vector (north and east), not as azimuth and
    // speed, which takes a turn through north the long way round.
    bool vectorWind = false;
    // WGS84 normal gravity at the start's latitude and the body's height (normal gravity holds the
    // centrifugal term of the Earth's rotation).
    bool normalGravity = false;
    // The Coriolis acceleration -2 omega x v in the local frame of the start.
    bool coriolis = false;
    // The Earth's curvature: north and east are the arc lengths on the ground of the start's
    // geodesic polar coordinates (the azimuthal equidistant projection that places landings on
    // WGS84 along geodesics) and up the height above the ground, so the motion gains the metric
    // terms of a sphere of the start's mean radius of curvature (the centripetal v^2/r that
    // lightens a fast stone, the slowing of horizontal speed as it nears the ground, the arc
    // shortened by R/r at height), the wind is turned into the start's frame by the convergence
    // of the meridians at the body's place, and gravity is taken at the body's latitude.
    bool curvedEarth = false;

    bool seed() const {
        return !standardAtmosphere && !dragCurves && !vectorWind && !normalGravity && !coriolis &&
               !curvedEarth;
    }
    bool operator==(const PhysicsChoice&) const = default;
};

// Every sounder term on.
inline PhysicsChoice fullPhysics() {
    PhysicsChoice choice;
    choice.standardAtmosphere = true;
    choice.dragCurves = true;
    choice.vectorWind = true;
    choice.normalGravity = true;
    choice.coriolis = true;
    choice.curvedEarth = true;
    return choice;
}

}  // namespace kestro
