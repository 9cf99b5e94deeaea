// How a host reopens a project, replayed through the VST3 interfaces: it
// selects the project's last program through the controller's program
// parameter, restores the saved state, and only then processes. Whatever the
// plug-in reported meanwhile (edits, changes in a process call's output,
// values announced with restartComponent) this host sends to the processor in
// its next process call, as hosts do. The restored state must still win.
// JUCE's own host cannot show this: it re-sends its latest values, not what
// it was told, so the plug-in is driven here through the SDK's interfaces.
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;

// Block size used both in setupProcessing and for every process call.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// Both programs share the same decay, so switching from one to the other shows up only in mix, as
// the last test checks.
constexpr int gated80s = 77;    // "Gated 80s": decay 0.45, mix 0.4
constexpr int bigSnareGate = 78; // "Big Snare Gate": decay 0.45, mix 0.5

// Turns the bundle directory into its shared library, <bundle>/Contents/<arch>/<name>.so; for
// example "/x/Foo.vst3" becomes "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
std::string modulePath()
{
    std::string bundle = OQ_VST3_BUNDLE;
    if (const char* path = std::getenv("OQ_VST3_BUNDLE"))
        bundle = path;
#if defined(__aarch64__)
    const char* arch = "aarch64-linux";
#else
    const char* arch = "x86_64-linux";
#endif
    const auto slash = bundle.find_last_of('/');
    // With no slash in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the name
    // starts at the first character.
    const auto name = bundle.substr(slash + 1, bundle.rfind(".vst3") - slash - 1);
    return bundle + "/Contents/" + arch + "/" + name + ".so";
}

// The small COM objects a host hands to a plug-in. They live on the test's
// stack, so their reference counts are not kept.
template <class Interface>
class Unowned : public Interface {
public:
    // Answers only for its own interface and FUnknown, and hands out this without counting a
    // reference.
    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(wanted, Interface::iid) || FUnknownPrivate::iidEqual(wanted, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Always 1, so a release from the plug-in never destroys an object the test owns.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class Stream : public Unowned<IBStream> {
public:
    std::vector<char> bytes;
    int64 position = 0;

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Clamps the read to the bytes left; for example, with 10 bytes at position 8, asking for
        // 4 gives 2, and reading at or past the end gives 0, still with kResultOk.
        const auto n = (int32) std::max<int64>(0, std::min<int64>(numBytes, (int64) bytes.size() - position));
        std::memcpy(buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Writing past the end grows the vector; resize zero-fills any gap between the old end and
        // position.
        if ((int64) bytes.size() < position + numBytes)
            bytes.resize((size_t) (position + numBytes));
        std::memcpy(bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        // kIBSeekSet is absolute, kIBSeekCur is relative to position, and any other mode is
        // relative to the end of the bytes.
        position = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : (int64) bytes.size() + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
};

// Points are kept in the order they are added; addPoint does not sort by offset.
class Queue : public Unowned<Vst::IParamValueQueue> {
public:
    explicit Queue(Vst::ParamID i) : id(i) {}
    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back(offset, value);
        return kResultOk;
    }
};

class Changes : public Unowned<Vst::IParameterChanges> {
public:
    std::vector<std::unique_ptr<Queue>> queues;

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }
    // An id that already has a queue gets that queue back, so several values for one parameter in
    // one block become successive points in one queue.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id) {
                index = (int32) i;
                return queues[i].get();
            }
        index = getParameterCount();
        queues.push_back(std::make_unique<Queue>(id));
        return queues.back().get();
    }
    // Every point goes at sample offset 0, the start of the next block.
    void add(Vst::ParamID id, Vst::ParamValue value)
    {
        int32 index = 0, point = 0;
        addParameterData(id, index)->addPoint(0, value, point);
    }
};

// The host: it keeps the value it believes each parameter has and sends every
// value that it is told of to the processor in its next process call.
class Host : public Unowned<Vst::IComponentHandler> {
public:
    // Set before the handler is installed so restartComponent can read the controller's current
    // values.
    Vst::IEditController* controller = nullptr;
    // Normalized value the host shows for each parameter, keyed by id; the program parameter is
    // never entered.
    std::map<Vst::ParamID, Vst::ParamValue> believed;
    // Changes waiting for the next process call; process moves them out.
    Changes pending;

    void told(Vst::ParamID id, Vst::ParamValue value)
    {
        believed[id] = value;
        pending.add(id, value);
    }

    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        told(id, value);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        // Only parameters already in believed are compared, and only those whose controller value
        // differs are told; so the program parameter is never re-sent this way.
        if ((flags & Vst::kParamValuesChanged) != 0)
            for (auto& [id, value] : believed)
                if (const auto now = controller->getParamNormalized(id); now != value)
                    told(id, now);
        return kResultOk;
    }
};

// Loads the library, runs ModuleEntry with the handle and fetches the factory; the destructor
// undoes these steps in reverse.
class Module {
public:
    Module()
    {
        handle = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*)(void*);
        using GetFactory = IPluginFactory* (*) ();
        // entered becomes true only when ModuleEntry exists and returns true; the factory is
        // fetched either way, so ModuleExit runs only after a successful entry.
        if (auto entry = (Entry) dlsym(handle, "ModuleEntry"); entry != nullptr && entry(handle))
            entered = true;
        if (auto get = (GetFactory) dlsym(handle, "GetPluginFactory"))
            factory = get();
    }
    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = (bool (*)()) dlsym(handle, "ModuleExit"))
                exit();
        if (handle != nullptr)
            dlclose(handle);
    }
    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// One instance as a host sets it up: component and controller connected,
// the host as the controller's handler, processing at 48 kHz.
class Instance {
public:
    explicit Instance(IPluginFactory& factory)
    {
        // Every class is scanned; if more than one is an audio effect, the last one's component
        // replaces the earlier pointer.
        for (int32 i = 0; i < factory.countClasses(); ++i) {
            PClassInfo info;
            factory.getClassInfo(i, &info);
            if (std::strcmp(info.category, kVstAudioEffectClass) == 0)
                factory.createInstance(info.cid, Vst::IComponent::iid, (void**) &component);
        }
        if (component == nullptr)
            return;
        component->initialize(nullptr);
        TUID controllerId;
        component->getControllerClassId(controllerId);
        factory.createInstance(controllerId, Vst::IEditController::iid, (void**) &controller);
        component->queryInterface(Vst::IAudioProcessor::iid, (void**) &processor);
        // An early return leaves ready false; the destructor releases whatever was obtained up to
        // this point.
        if (controller == nullptr || processor == nullptr)
            return;
        controller->initialize(nullptr);
        component->queryInterface(Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface(Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        // Connected in both directions so component and controller can send messages to each
        // other.
        controllerPoint->connect(componentPoint);
        componentPoint->connect(controllerPoint);
        // Set before setComponentHandler, since the controller may call restartComponent as soon
        // as it has a handler.
        host.controller = controller;
        controller->setComponentHandler(&host);

        // The program-change parameter supplies programId and its step count; every other
        // parameter is keyed by its title, such as "Decay", and seeded into believed with its
        // current normalized value.
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            Vst::ParameterInfo info;
            controller->getParameterInfo(i, info);
            const auto title = juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*) info.title));
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0) {
                programId = info.id;
                programSteps = info.stepCount;
            } else {
                ids[title.toStdString()] = info.id;
                host.believed[info.id] = controller->getParamNormalized(info.id);
            }
        }

        // Setup comes before activation, and activation before setProcessing(true).
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);
        ready = true;
    }

    ~Instance()
    {
        // Processing is stopped first, then the connections are undone, then the component is
        // deactivated and the controller detached and terminated.
        if (processor != nullptr) {
            processor->setProcessing(false);
            processor->release();
        }
        if (componentPoint != nullptr && controllerPoint != nullptr) {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (component != nullptr) {
            component->setActive(false);
            component->terminate();
            component->release();
        }
        if (controller != nullptr) {
            controller->setComponentHandler(nullptr);
            controller->terminate();
            controller->release();
        }
    }

    // The host picks a program from its list of the plug-in's programs.
    void selectProgram(int program)
    {
        // Program index over step count; with 109 steps, program 77 gives 77/109 ≈ 0.706. It goes
        // to the processor's next block and to the controller, but not into believed.
        const auto value = (Vst::ParamValue) program / programSteps;
        host.pending.add(programId, value);
        controller->setParamNormalized(programId, value);
    }

    // The user turns a knob in the host's own parameter view.
    void edit(const std::string& name, Vst::ParamValue value)
    {
        // The controller gets the value first; told then queues it for the processor and records
        // it as what the host shows.
        controller->setParamNormalized(ids.at(name), value);
        host.told(ids.at(name), value);
    }

    // One block of silence; what the processor reports goes to the host.
    void process()
    {
        // One pair of zeroed buffers serves as both input and output, so processing works in place
        // on silence.
        std::vector<float> left(blockSize), right(blockSize);
        float* inChannels[] = { left.data(), right.data() };
        float* outChannels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = inChannels;
        out.channelBuffers32 = outChannels;

        Changes input;
        // The pending queues move into this block's input and pending is emptied, so each value is
        // sent once.
        input.queues = std::move(host.pending.queues);
        host.pending.queues.clear();
        Changes output;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &input;
        data.outputParameterChanges = &output;
        processor->process(data);

        // Each output queue's last point, its value at the end of the block, is told to the host
        // and so reaches the processor in the next block; the program parameter is left out.
        for (auto& queue : output.queues)
            if (queue->id != programId && !queue->points.empty())
                host.told(queue->id, queue->points.back().second);
    }

    // The state is written into a fresh stream and rewound, so a reader starts at the first byte.
    Stream state()
    {
        Stream s;
        component->getState(&s);
        s.position = 0;
        return s;
    }

    // The host restores what it saved: the component's state, then the
    // controller's, from the same bytes.
    void restore(Stream s)
    {
        // Both readers start at 0, since setState leaves the position wherever reading stopped.
        s.position = 0;
        component->setState(&s);
        s.position = 0;
        controller->setComponentState(&s);
    }

    // The plug-in's own stored values, as it would save them now.
    float stored(const std::string& id)
    {
        // Parses the state as JUCE's binary XML and looks for a PARAM child whose id attribute
        // matches; these ids are state ids such as "decay", not the titles used in ids.
        const auto s = state();
        if (auto xml = juce::AudioProcessor::getXmlFromBinary(s.bytes.data(), (int) s.bytes.size()))
            for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
                if (param->getStringAttribute("id") == juce::String(id))
                    return (float) param->getDoubleAttribute("value");
        ADD_FAILURE() << "no stored value for " << id;
        return -1.0f;
    }

    int storedProgram()
    {
        const auto s = state();
        auto xml = juce::AudioProcessor::getXmlFromBinary(s.bytes.data(), (int) s.bytes.size());
        // The root's program attribute; -1 when the state does not parse or the attribute is
        // missing.
        return xml != nullptr ? xml->getIntAttribute("program", -1) : -1;
    }

    // Looked up by title; at() throws for a title that is not a parameter.
    float believed(const std::string& name) { return (float) host.believed.at(ids.at(name)); }

    bool ready = false;
    Host host;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::ParamID programId = 0;
    // Starts at 1, so the division in selectProgram stays finite even if no program parameter was
    // found.
    int32 programSteps = 1;
    std::map<std::string, Vst::ParamID> ids;
};

class Vst3ProgramRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test uses a null factory.
        ASSERT_NE(module.factory, nullptr) << "cannot load " << modulePath();
    }

    std::unique_ptr<Instance> instance()
    {
        auto made = std::make_unique<Instance>(*module.factory);
        EXPECT_TRUE(made->ready);
        // 109 steps means programs 0 to 109, the 110 programs of the factory list.
        EXPECT_EQ(made->programSteps, 109);
        return made;
    }

    // A project as the user left it: a factory program, then two edits.
    Stream savedProject(int program)
    {
        auto plugin = instance();
        // Program 0 is where a new instance starts, so no selection is sent for it.
        if (program != 0)
            plugin->selectProgram(program);
        // Two blocks let the selection and anything the processor reports go through the processor
        // and back to the host before the edits.
        plugin->process();
        plugin->process();
        plugin->edit("Decay", 0.8);
        plugin->edit("Mix", 0.25);
        plugin->process();
        plugin->process();
        EXPECT_FLOAT_EQ(plugin->stored("decay"), 0.8f);
        EXPECT_EQ(plugin->storedProgram(), program);
        return plugin->state();
    }

    // Checks both what the plug-in would save and what the host shows; the two must agree with the
    // edits.
    void expectEditsHold(Instance& plugin, int program)
    {
        EXPECT_EQ(plugin.storedProgram(), program);
        EXPECT_FLOAT_EQ(plugin.stored("decay"), 0.8f);
        EXPECT_FLOAT_EQ(plugin.stored("mix"), 0.25f);
        EXPECT_FLOAT_EQ(plugin.believed("Decay"), 0.8f) << "the host shows another value than it will save";
        EXPECT_FLOAT_EQ(plugin.believed("Mix"), 0.25f);
    }

    Module module;
};

// The program is selected before and again after the restore, and the edits saved after that
// program must survive both selections.
TEST_F(Vst3ProgramRestoreTest, ReopenedProjectKeepsTheEditsMadeAfterItsProgram)
{
    const auto project = savedProject(gated80s);

    auto plugin = instance();
    plugin->selectProgram(gated80s);
    plugin->restore(project);
    plugin->selectProgram(gated80s); // hosts send the program again after the state
    // Four blocks let values echoed through output changes and restartComponent make several trips
    // through the processor.
    for (int block = 0; block < 4; ++block)
        plugin->process();
    expectEditsHold(*plugin, gated80s);
}

TEST_F(Vst3ProgramRestoreTest, ProjectSavedWithoutAProgramChangeRestores)
{
    // Nothing in this project's history ever selects a program, so only the restore and processing
    // act on it.
    const auto project = savedProject(0);

    auto plugin = instance();
    plugin->restore(project);
    for (int block = 0; block < 4; ++block)
        plugin->process();
    expectEditsHold(*plugin, 0);
}

// First a selection alone must set the program's values everywhere; then a selection after a
// restore must replace the restored edits.
TEST_F(Vst3ProgramRestoreTest, ProgramSelectedByTheHostAppliesItsValues)
{
    auto plugin = instance();
    plugin->selectProgram(gated80s);
    for (int block = 0; block < 3; ++block)
        plugin->process();
    EXPECT_EQ(plugin->storedProgram(), gated80s);
    EXPECT_FLOAT_EQ(plugin->stored("decay"), 0.45f);
    EXPECT_FLOAT_EQ(plugin->stored("mix"), 0.4f);
    EXPECT_FLOAT_EQ(plugin->believed("Decay"), 0.45f) << "the host was not told the program's values";
    EXPECT_FLOAT_EQ(plugin->believed("Mix"), 0.4f);

    // Another program after a restore still replaces the restored edits.
    plugin->restore(savedProject(gated80s));
    // One block runs after the restore before the new selection, so what the restore reports has
    // already gone through the processor.
    plugin->process();
    plugin->selectProgram(bigSnareGate);
    for (int block = 0; block < 3; ++block)
        plugin->process();
    EXPECT_EQ(plugin->storedProgram(), bigSnareGate);
    EXPECT_FLOAT_EQ(plugin->stored("decay"), 0.45f);
    EXPECT_FLOAT_EQ(plugin->stored("mix"), 0.5f);
    EXPECT_FLOAT_EQ(plugin->believed("Mix"), 0.5f);
}

} // namespace
