#pragma once
// A damped spring as the design describes animations: a response (the period of the undamped
// oscillation, in seconds) and a damping fraction ζ (below 1 it overshoots and rings, 1 settles as
// fast as possible without overshoot). ω₀ = 2π / response. Closed forms, no stepping.
//
//     Spring s{0.25, 0.45};
//     s.value(0.1);                   // progress of a move from 0 to 1 after 0.1 s
//     s.evolve(-1, 0, 0.1).position;  // the same, as displacement from the target
namespace moxly {

struct Spring {
    double response = 0.55;
    double dampingFraction = 0.825;

    struct State {
        double position;   // displacement from the target
        double velocity;   // per second
    };

    double omega() const;
    // The state t seconds after starting at displacement x0 with velocity v0.
    State evolve(double x0, double v0, double t) const;
    // Progress (0 → 1, may overshoot) of a move from rest, t seconds in.
    double value(double t) const;
    // Seconds until a unit move stays within epsilon of its target and is nearly at rest.
    double settlingTime(double epsilon = 0.001) const;
};

} // namespace moxly
