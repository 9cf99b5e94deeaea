#include "plugin/plugin_processor.h"

// One program and the parameter tree as the whole state.

int OrvikProcessor::getNumPrograms()
{
    return 1;
}

int OrvikProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void OrvikProcessor::setCurrentProgram(int) {}

const juce::String OrvikProcessor::getProgramName(int)
{
    return {};
}

void OrvikProcessor::changeProgramName(int, const juce::String&) {}

void OrvikProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void OrvikProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        if (xml->hasTagName(apvts.state.getType()))
            apvts.replaceState(juce::ValueTree::fromXml(*xml));
}
