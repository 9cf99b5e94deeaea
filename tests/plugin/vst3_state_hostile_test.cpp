// Crafted and damaged states handed to the built VST3 through its component,
// as a host hands back a project file from someone else or a damaged
// session: none may crash the host, hang it or leave anything but what a
// valid state says.
#include "hostile_states.h"
#include "vst3_host.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// JUCE's VST3 wrapper appends to our state: 8 zero bytes, its private data,
// that data's length as 8 bytes and this marker.
constexpr char marker[] = "JUCEPrivateData";
constexpr size_t markerSize = sizeof(marker) - 1;
constexpr size_t emptyTrailerSize = 8 + 8 + markerSize;

// What the host and the component report: every parameter the host sees
// (its program parameter included), the program and the component's bytes.
struct Snapshot {
    std::vector<float> parameters;
    int program = -1;
    juce::MemoryBlock component;
};

Snapshot snapshot(juce::AudioPluginInstance& plugin)
{
    Snapshot s;
    for (auto* p : plugin.getParameters())
        s.parameters.push_back(p->getValue());
    s.program = plugin.getCurrentProgram();
    s.component = vst3::componentState(plugin);
    return s;
}

void expectSame(const Snapshot& actual, const Snapshot& expected, const std::string& what)
{
    EXPECT_EQ(actual.parameters, expected.parameters) << what;
    EXPECT_EQ(actual.program, expected.program) << what;
    EXPECT_TRUE(actual.component == expected.component) << what;
}

juce::MemoryBlock slice(const juce::MemoryBlock& block, size_t start, size_t size)
{
    return { static_cast<const char*>(block.getData()) + start, size };
}

juce::MemoryBlock concat(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    juce::MemoryBlock out(a);
    out.append(b.getData(), b.getSize());
    return out;
}

// The trailer that the wrapper writes for a private data block of these bytes.
juce::MemoryBlock trailer(const juce::MemoryBlock& privateData, uint64_t lengthField)
{
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream(out, false);
    stream.writeInt64(0);
    stream.write(privateData.getData(), privateData.getSize());
    stream.writeInt64((juce::int64) lengthField);
    stream.write(marker, markerSize);
    stream.flush();
    return out;
}

void runOneBlock(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
}

class HostileVst3State : public ::testing::Test {
protected:
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::MemoryBlock savedState; // another instance's state, without the trailer
    juce::MemoryBlock ownBytes;   // what the plug-in under test held before, trailer included
    Snapshot before, restored;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = vst3::load(format, sampleRate, blockSize, error);
        if (instance == nullptr)
            ADD_FAILURE() << "could not create the plug-in: " << error;
        return instance;
    }

    void SetUp() override
    {
        auto source = load();
        plugin = load();
        ASSERT_TRUE(source != nullptr && plugin != nullptr);
        // The component takes host edits with the next block.
        source->setCurrentProgram(57);
        runOneBlock(*source);
        source->getParameters()[12]->setValueNotifyingHost(0.85f); // width
        runOneBlock(*source);
        const auto saved = vst3::componentState(*source);
        ASSERT_GT(saved.getSize(), emptyTrailerSize);
        ASSERT_EQ(std::memcmp((const char*) saved.getData() + saved.getSize() - markerSize, marker, markerSize), 0);
        ASSERT_TRUE(slice(saved, saved.getSize() - emptyTrailerSize, emptyTrailerSize) == trailer({}, 0))
            << "the plug-in has its own bypass parameter, so the wrapper's private data stays empty";
        savedState = slice(saved, 0, saved.getSize() - emptyTrailerSize);

        plugin->setCurrentProgram(12);
        runOneBlock(*plugin);
        plugin->getParameters()[1]->setValueNotifyingHost(0.3f); // decay
        runOneBlock(*plugin);
        ownBytes = vst3::componentState(*plugin);
        vst3::setComponentState(*plugin, ownBytes);
        before = snapshot(*plugin);
        ASSERT_EQ(before.program, 12);

        // What a valid restore of the saved state gives.
        vst3::setComponentState(*plugin, saved);
        restored = snapshot(*plugin);
        ASSERT_EQ(restored.program, 57);
        ASSERT_EQ(plugin->getParameters()[0]->getCurrentValueAsText(), juce::String("Halo"));
        ASSERT_NEAR(restored.parameters[12], 0.85f, 1e-6f);
        putBack();
    }

    void putBack()
    {
        vst3::setComponentState(*plugin, ownBytes);
        expectSame(snapshot(*plugin), before, "own state restored");
    }

    // Afterwards a valid state with the usual trailer still restores.
    void TearDown() override
    {
        if (plugin == nullptr || HasFatalFailure())
            return;
        vst3::setComponentState(*plugin, concat(savedState, trailer({}, 0)));
        expectSame(snapshot(*plugin), restored, "valid state after the hostile ones");
    }
};

juce::MemoryBlock withTextLength(juce::MemoryBlock state, int length)
{
    auto* bytes = static_cast<uint8_t*>(state.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (uint8_t) ((unsigned) length >> (8 * i));
    return state;
}

// A length before the marker that does not fit the data means there is no
// private data: the plug-in gets every byte and, its own framing intact,
// restores. One that fits cuts the plug-in's bytes short, which it rejects.
TEST_F(HostileVst3State, LyingPrivateDataLength)
{
    const uint64_t stateSize = savedState.getSize();
    ASSERT_GT(stateSize, 1024u) << "the cases below assume a state of more than 1 KB";
    const struct {
        const char* what;
        uint64_t length;
        int textLength; // 0: as saved
        bool restores;
    } cases[] = {
        { "raised by 1,024", 1024, 0, false },
        { "raised by 1,048,576", 1u << 20, 0, true },
        { "all but one byte of the state", stateSize - 1, 0, false },
        { "exactly the state", stateSize, 0, false },
        { "one more than the data holds", stateSize + 1, 0, true },
        { "-1", ~uint64_t { 0 }, 0, true },
        { "2^63", uint64_t { 1 } << 63, 0, true },
        { "-1,024, text length 2^31-1", 0 - uint64_t { 1024 }, INT_MAX, true },
        { "-1,048,576, text length 2^31-1", 0 - (uint64_t { 1 } << 20), INT_MAX, true },
    };
    for (const auto& c : cases) {
        const auto state = c.textLength != 0 ? withTextLength(savedState, c.textLength) : savedState;
        vst3::setComponentState(*plugin, concat(state, trailer({}, c.length)));
        expectSame(snapshot(*plugin), c.restores ? restored : before, c.what);
        putBack();
    }
}

// The private data block is JUCE's, read only for a plug-in without a bypass
// parameter of its own; ours has one, so even a hostile block is skipped.
TEST_F(HostileVst3State, HostilePrivateDataIsNotRead)
{
    juce::MemoryBlock deep, hugeCount;
    {
        juce::MemoryOutputStream out(deep, false);
        for (int i = 0; i < 200000; ++i) {
            out.writeString("a"); // a tree of type "a" without properties, with one child
            out.writeCompressedInt(0);
            out.writeCompressedInt(1);
        }
    }
    {
        juce::MemoryOutputStream out(hugeCount, false);
        out.writeString("JUCEPrivateData");
        out.writeCompressedInt(0);
        out.writeCompressedInt(INT_MAX);
    }
    for (const auto* block : { &deep, &hugeCount }) {
        vst3::setComponentState(*plugin, concat(savedState, trailer(*block, block->getSize())));
        expectSame(snapshot(*plugin), restored, "private data of " + std::to_string(block->getSize()) + " bytes");
        putBack();
    }
}

// Deep nesting and huge documents are refused before anything parses them.
TEST_F(HostileVst3State, DeepAndHugeDocumentsChangeNothing)
{
    using hostile::Nest;
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        { "40,000 levels at the root", hostile::deepDocument(40000, Nest::atRoot) },
        { "40,000 levels inside PARAMS", hostile::deepDocument(40000, Nest::insideParams) },
        { "40,000 levels left unclosed", hostile::deepDocument(40000, Nest::unclosed) },
        { "20,000 levels inside PARAMS", hostile::deepDocument(20000, Nest::insideParams) },
        { "a root with 100,000 attributes", hostile::wideRootDocument(100000) },
    };
    for (const auto& c : cases) {
        const auto bytes = hostile::framed(c.xml);
        for (const bool withTrailer : { true, false }) {
            vst3::setComponentState(*plugin, withTrailer ? concat(bytes, trailer({}, 0)) : bytes);
            expectSame(snapshot(*plugin), before, c.what + std::string(withTrailer ? ", with trailer" : ""));
        }
    }
}

} // namespace
