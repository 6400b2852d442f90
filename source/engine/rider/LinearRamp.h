#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tolvane
{
/** A linear ramp that behaves exactly like the framework's linear SmoothedValue<float>,
        with one difference kept on purpose: setting a target that is approximately the
        present one does nothing, so a parameter that only jitters never restarts the ramp. */
class LinearRamp final
{
public:
    /** The ramp length is computed in double precision and truncated, as hosts expect
            e.g. 882 steps for 20 ms at 44.1 kHz. */
    void reset (double sampleRate, double rampLengthSeconds) noexcept
    {
        stepsToTarget = (int) std::floor (rampLengthSeconds * sampleRate);
        current = target;
        countdown = 0;
    }

    void setCurrentAndTargetValue (float v) noexcept
    {
        current = target = v;
        countdown = 0;
    }

    void setTargetValue (float v) noexcept
    {
        if (approximatelyEqual (v, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (v);
            return;
        }

        target = v;
        countdown = stepsToTarget;
        step = (target - current) / (float) stepsToTarget;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int getStepsToTarget() const noexcept { return stepsToTarget; }
    int getCountdown() const noexcept { return countdown; }
    bool isSmoothing() const noexcept { return countdown > 0; }

    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto diff = std::abs (a - b);
        return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace tolvane
