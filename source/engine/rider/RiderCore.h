#pragma once

#include "../ParameterFacts.h"
#include "LinearRamp.h"

namespace tolvane
{
/** Plain parameter values as the rider reads them once per block. */
struct RiderParams
{
    float target = ParameterFacts::target.defaultValue;
    float speed = ParameterFacts::speed.defaultValue;
    float range = ParameterFacts::range.defaultValue;
    float output = ParameterFacts::output.defaultValue;
    float power = ParameterFacts::power.defaultValue;
};

/** What the rider shows the outside world after each block: meters on the 0..1 scale
    (-60 to +3 dBFS) and the rider's gain in dB. */
struct RiderPublished
{
    float inputMeterLeft = 0.0f;
    float inputMeterRight = 0.0f;
    float outputMeterLeft = 0.0f;
    float outputMeterRight = 0.0f;
    float currentAdjustmentDb = 0.0f;
};

/** Per-block coefficients derived from Speed and the sample rate. */
struct RiderCoefficients
{
    float up = 0.0f;
    float down = 0.0f;
    float release = 0.0f;
    float attack = 0.0f;

    static RiderCoefficients fromSpeed (float speed, double sampleRate) noexcept;
};

/** The state and the conversions that every form of the level-riding engine shares: the
    detector envelope, the gain, the Output and Power ramps and the published values. */
class RiderCore
{
public:
    static constexpr double powerRampSeconds = 0.02;
    static constexpr double outputRampSeconds = 0.04;
    static constexpr float meterDecay = 0.9f;
    static constexpr float levelFloorDb = -72.0f;
    static constexpr float envelopeOffset = 0.000001f;
    static constexpr float fadeOffsetDb = 58.0f; // the correction fades in from -58 dB
    static constexpr float fadeWidthDb = 24.0f;

    /** Restarts detector and gain and jumps both ramps to the present Output and Power. */
    void prepare (double sampleRate, float outputDb, float power) noexcept;

    const RiderPublished& getPublished() const noexcept { return published; }
    double getSampleRate() const noexcept { return currentSampleRate; }
    float getEnvelope() const noexcept { return envelope; }
    float getGainDb() const noexcept { return gainDb; }
    const LinearRamp& getOutputGainRamp() const noexcept { return outputGain; }
    const LinearRamp& getPowerRamp() const noexcept { return powerRamp; }

    static float gainToDb (float x, float floorDb) noexcept;
    static float dbToGain (float db) noexcept;
    static float meterScale (float v) noexcept;
    static bool isOn (float powerValue) noexcept { return powerValue >= 0.5f; }

    /** lo below lo, hi above hi, else v, compared in this order: a NaN comes out as v, exactly as
        every form of the engine handles it. */
    static float clampTo (float v, float lo, float hi) noexcept { return v < lo ? lo : (hi < v ? hi : v); }

protected:
    /** Clears the output-only channels; false when there is no input channel to ride. */
    static bool clearOutputOnlyChannels (float* const* channels, int numInputs, int numOutputs, int numSamples) noexcept;

    /** Sets the ramps' targets for a block. */
    void setRampTargets (const RiderParams& params) noexcept;

    /** Decays the published meters, takes the block's largest meter values and the gain. */
    void publish (float inLeft, float outLeft, float inRight, float outRight) noexcept;

    double currentSampleRate = 44100.0;
    float envelope = 0.0f;
    float gainDb = 0.0f;
    LinearRamp outputGain;
    LinearRamp powerRamp;
    RiderPublished published;

private:
    float lastOutputDb = 0.0f;
    float lastOutputGain = 1.0f;
};
/** A form of the engine with its host-block entry: output-only channels cleared, then the
    input channels ridden by the form's own process(). */
template <typename Form>
class RiderForm : public RiderCore
{
public:
    /** A host block: clears the output-only channels numInputs..numOutputs-1, then rides the
        input channels. Returns false, publishing nothing, when there is no input channel. */
    bool processBlock (float* const* channels, int numInputs, int numOutputs, int numSamples, const RiderParams& params) noexcept
    {
        if (! clearOutputOnlyChannels (channels, numInputs, numOutputs, numSamples))
            return false;

        static_cast<Form*> (this)->process (channels, numInputs, numSamples > 0 ? numSamples : 0, params);
        return true;
    }
};
} // namespace tolvane
