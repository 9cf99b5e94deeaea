-- Driven by ardour_session_test.sh through Ardour's headless Lua session tool.
-- arg[1]: "create" or "reopen"; arg[2]: the session folder.
-- Prints "value <name> <number>" lines for the script to check.
local mode, dir = arg[1], arg[2]

local decay, mix = 1, 4 -- Ardour's numbers of the plug-in's parameters

AudioEngine:set_backend("JACK", "", "")
assert(AudioEngine:start(false) == 0, "the audio engine did not start")
-- Ardour sets up its transport masters once the engine runs; a session
-- created at once sometimes crashes there.
ARDOUR.LuaAPI.usleep(1000000)

local function settle() ARDOUR.LuaAPI.usleep(300000) end

local function report(name, p)
    print(string.format("value %s decay %.6f mix %.6f", name,
        ARDOUR.LuaAPI.get_processor_param(p, decay, true), ARDOUR.LuaAPI.get_processor_param(p, mix, true)))
end

local function roll()
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    ARDOUR.LuaAPI.usleep(500000)
    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    settle()
end

local plugin
if mode == "create" then
    assert(create_session(dir, "oq", 48000), "no session")
    local track = Session:new_audio_track(2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true):front()
    plugin = ARDOUR.LuaAPI.new_plugin(Session, "Orvik Q", ARDOUR.PluginType.VST3, "")
    assert(not plugin:isnil(), "Ardour does not know the plug-in")
    assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in was not inserted")
    local instance = plugin:to_insert():plugin(0)
    local preset = instance:preset_by_label("Gated 80s")
    assert(preset, "no preset \"Gated 80s\"")
    assert(instance:load_preset(preset), "the preset did not load")
    settle()
    report("preset", plugin)
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, decay, 0.8))
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, mix, 0.25))
    roll()
    report("edited", plugin)
else
    assert(load_session(dir, "oq"), "the session did not open")
    settle()
    for route in Session:get_routes():iter() do
        if not route:nth_plugin(0):isnil() then plugin = route:nth_plugin(0) end
    end
    assert(plugin, "the reopened session has no plug-in")
    roll()
    report("reopened", plugin)
end

Session:save_state("", false, false, false, false, false)
-- Closing a reopened session hangs this tool, and exiting while the engine
-- runs lets its process thread outlive the session: stop, then exit.
AudioEngine:stop(false)
os.exit(0)
