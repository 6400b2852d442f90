// tolvane-snapshot: renders the editor into a PNG, with given meters, gain and power state,
// without a display. For the README and for looking at the panel while working on it.

#include "common/CommandLine.h"
#include "editor/PluginEditor.h"
#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

#include <iostream>

namespace
{
// Prints the message and the usage text to stderr and returns 1, so callers can write `return fail
// (...)` as the process exit status.
int fail (const juce::String& message)
{
    std::cerr << "tolvane-snapshot: " << message << "\n"
              << "usage: tolvane-snapshot OUT.png [--size WxH] [--input L R] [--output L R] [--gain dB]\n"
              << "                        [--power on|off] [--target dB] [--range dB] [--preset NAME]" << std::endl;
    return 1;
}

bool isNumber (const juce::String& s)
{
    // Checks characters only, not a full parse: any non-empty mix of signs, digits and dots
    // passes, and the number itself comes from getFloatValue later.
    return s.isNotEmpty() && s.containsOnly ("+-.0123456789");
}
} // namespace

int main (int argc, char* argv[])
{
    // Sets up the GUI side of JUCE before any editor or image exists; being the first local, it is
    // destroyed last.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto args = tolvane::tools::argumentsOf (argc, argv);

    // The first argument must be the output path, so a leading option means the path is missing.
    if (args.isEmpty() || args[0].startsWith ("--"))
        return fail ("give the PNG to write");

    // A relative path resolves against the working directory.
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    int width = 1000, height = 633;
    // Order is input left, input right, output left, output right; --input fills slots 0 and 1,
    // --output slots 2 and 3.
    float meters[4] = { 0.72f, 0.68f, 0.64f, 0.61f };
    float gainDb = 3.4f;
    TolvaneAudioProcessor processor;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Looks k arguments ahead and gives an empty string past the end, so an option with no
        // value fails its check and reaches "cannot use".
        const auto next = [&] (int k)
        { return i + k < args.size() ? args[i + k] : juce::String(); };

        if (a == "--size" && next (1).containsChar ('x'))
        {
            // "--size 1200x760" gives width 1200 and height 760; a non-numeric side gives 0, which
            // the range check rejects.
            width = next (1).upToFirstOccurrenceOf ("x", false, false).getIntValue();
            height = next (1).fromFirstOccurrenceOf ("x", false, false).getIntValue();
            i += 1;
        }
        else if ((a == "--input" || a == "--output") && isNumber (next (1)) && isNumber (next (2)))
        {
            const int base = a == "--input" ? 0 : 2;
            meters[base] = next (1).getFloatValue();
            meters[base + 1] = next (2).getFloatValue();
            i += 2;
        }
        else if (a == "--gain" && isNumber (next (1)))
            gainDb = args[++i].getFloatValue();
        else if (a == "--power" && (next (1) == "on" || next (1) == "off"))
            processor.setParamValue (tolvane::ParameterFacts::power.id, args[++i] == "on" ? 1.0f : 0.0f);
        else if (a == "--target" && isNumber (next (1)))
            processor.setParamValue (tolvane::ParameterFacts::target.id, args[++i].getFloatValue());
        else if (a == "--range" && isNumber (next (1)))
            processor.setParamValue (tolvane::ParameterFacts::range.id, args[++i].getFloatValue());
        else if (a == "--preset" && next (1).isNotEmpty())
            processor.applyFactoryPreset (args[++i]);
        else
            return fail ("cannot use " + a);
    }

    // Checked after parsing, so only the last --size counts.
    if (width < 1 || height < 1 || width > 8192 || height > 8192)
        return fail ("size out of range");

    // The meter and gain values are set on the processor before the editor is created.
    processor.inputMeterLeft = meters[0];
    processor.inputMeterRight = meters[1];
    processor.outputMeterLeft = meters[2];
    processor.outputMeterRight = meters[3];
    processor.currentAdjustmentDb = gainDb;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (width, height);

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The black fill comes first, and the editor's own alpha is ignored, so the PNG has no
        // transparent areas.
        editor->paintEntireComponent (g, true);
    }

    out.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so the old one is removed first.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    // Either failing to open the file or failing to encode the image ends with exit status 1.
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return fail ("cannot write " + out.getFullPathName());

    std::cout << "Wrote " << out.getFullPathName() << " (" << width << "x" << height << ")" << std::endl;
    return 0;
}
