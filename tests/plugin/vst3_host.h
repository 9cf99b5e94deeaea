#pragma once
// The built VST3 bundle, loaded the way a host loads it through JUCE's own
// VST3 hosting, and raw state bytes handed to its component the way a host
// hands back what it stored with a project.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

namespace vst3 {

inline juce::String bundlePath()
{
    if (const char* path = std::getenv("OQ_VST3_BUNDLE"))
        return path;
    return OQ_VST3_BUNDLE;
}

// The plug-in, prepared; null with the reason in error when it cannot be made.
inline std::unique_ptr<juce::AudioPluginInstance> load(juce::VST3PluginFormat& format, double sampleRate,
                                                       int blockSize, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath());
    if (found.size() != 1) {
        error = "expected one plug-in in " + bundlePath() + ", found " + juce::String(found.size());
        return nullptr;
    }
    auto instance = format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
    if (instance != nullptr)
        instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

// JUCE's host keeps the component's bytes Base64-encoded in an element of its
// own saved state.
inline juce::MemoryBlock componentState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, bytes;
    plugin.getStateInformation(hostState);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName("IComponent"))
            bytes.fromBase64Encoding(component->getAllSubText());
    return bytes;
}

// IComponent::setState with exactly these bytes, then the controller's
// setComponentState, as the host does when it restores its saved state.
inline void setComponentState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes)
{
    juce::XmlElement hostState("VST3PluginState");
    hostState.createNewChildElement("IComponent")->addTextElement(bytes.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(hostState, block);
    plugin.setStateInformation(block.getData(), (int) block.getSize());
}

} // namespace vst3
