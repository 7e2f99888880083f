#include "UI/Design/Spring.h"

#include <algorithm>
#include <cmath>

namespace moxly {

double Spring::omega() const { return 2 * M_PI / std::max(response, 1e-6); }

Spring::State Spring::evolve(double x0, double v0, double t) const
{
    const double w0 = omega();
    const double z = std::max(dampingFraction, 0.0);
    if (t <= 0)
        return {x0, v0};
    if (std::abs(z - 1) < 1e-9) {
        // Critically damped: x = (A + B t) e^{-ω₀t}, A = x0, B = v0 + ω₀ x0.
        const double a = x0, b = v0 + w0 * x0;
        const double e = std::exp(-w0 * t);
        return {(a + b * t) * e, (b - w0 * (a + b * t)) * e};
    }
    if (z < 1) {
        // Underdamped: x = e^{-ζω₀t}(A cos ω_d t + B sin ω_d t).
        const double wd = w0 * std::sqrt(1 - z * z);
        const double a = x0, b = (v0 + z * w0 * x0) / wd;
        const double e = std::exp(-z * w0 * t);
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        const double x = e * (a * c + b * s);
        const double v = e * ((b * wd - z * w0 * a) * c - (a * wd + z * w0 * b) * s);
        return {x, v};
    }
    // Overdamped: two real decay rates.
    const double root = w0 * std::sqrt(z * z - 1);
    const double r1 = -z * w0 + root, r2 = -z * w0 - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
    return {c1 * e1 + c2 * e2, c1 * r1 * e1 + c2 * r2 * e2};
}

double Spring::value(double t) const { return 1 + evolve(-1, 0, t).position; }

double Spring::settlingTime(double epsilon) const
{
    // Walk forward until the move stays settled for a whole response period.
    const double step = 1.0 / 240;
    double settledSince = -1;
    for (double t = 0; t < 60; t += step) {
        const State s = evolve(-1, 0, t);
        const bool settled = std::abs(s.position) < epsilon && std::abs(s.velocity) < epsilon * omega();
        if (!settled)
            settledSince = -1;
        else if (settledSince < 0)
            settledSince = t;
        else if (t - settledSince >= response)
            return settledSince;
    }
    return 60;
}

} // namespace moxly
