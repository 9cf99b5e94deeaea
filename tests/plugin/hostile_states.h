#pragma once
// Crafted and damaged states, as a project file from someone else or a
// damaged session could hand them to the plug-in.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace hostile {

// A state in the stored framing around the given XML text, with the real
// length unless another is given.
inline juce::MemoryBlock framed(const std::string& xml, int64_t lengthField = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(lengthField < 0 ? (int) xml.size() + 1 : (int) lengthField);
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    return block;
}

inline std::string repeat(const std::string& s, int times)
{
    std::string out;
    out.reserve(s.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

enum class Nest { atRoot, insideParams, unclosed };

// levels elements nested in one another, where the parameter tree's reader
// would meet them.
inline std::string deepDocument(int levels, Nest where)
{
    const std::string open = repeat("<a>", levels);
    const std::string close = repeat("</a>", levels);
    switch (where) {
    case Nest::atRoot:
        return open + close;
    case Nest::insideParams:
        return "<PARAMS program=\"3\"><PARAM id=\"decay\" value=\"0.9\"/>" + open + close + "</PARAMS>";
    case Nest::unclosed:
        return "<PARAMS program=\"3\">" + open;
    }
    return {};
}

// A root element with count attributes of distinct names.
inline std::string wideRootDocument(int count)
{
    std::string xml = "<PARAMS program=\"3\"";
    for (int i = 0; i < count; ++i)
        xml += " a" + std::to_string(i) + "=\"1\"";
    return xml + "><PARAM id=\"decay\" value=\"0.9\"/></PARAMS>";
}

} // namespace hostile
