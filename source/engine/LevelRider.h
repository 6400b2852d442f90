#pragma once

#include "LinearRamp.h"

namespace tolvane
{
/** Plain parameter values as the rider reads them once per block. */
struct RiderParams
{
    float target = -14.0f;
    float speed = 52.0f;
    float range = 8.0f;
    float output = 0.0f;
    float power = 1.0f;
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

/** The level-riding engine. All signal arithmetic is single precision and follows the
        written formulas literally (no rearrangement), so that the result matches a float32
        model sample for sample. Knows nothing of AudioProcessor. */
class LevelRider final
{
public:
    static constexpr double powerRampSeconds = 0.02;
    static constexpr double outputRampSeconds = 0.04;
    static constexpr float meterDecay = 0.9f;

    /** Restarts detector and gain and jumps both ramps to the present Output and Power. */
    void prepare (double sampleRate, float outputDb, float power) noexcept;

    /** A host block: clears the output-only channels numInputs..numOutputs-1, then rides the
            input channels. Returns false, publishing nothing, when there is no input channel. */
    bool processBlock (float* const* channels, int numInputs, int numOutputs, int numSamples, const RiderParams& params) noexcept;

    /** Processes numChannels channels of numSamples in place. numChannels must be > 0. */
    void process (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept;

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

private:
    double currentSampleRate = 44100.0;
    float envelope = 0.0f;
    float gainDb = 0.0f;
    LinearRamp outputGain;
    LinearRamp powerRamp;
    RiderPublished published;
};
} // namespace tolvane
