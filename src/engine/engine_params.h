#pragma once

namespace oq {

// Everything the engine reads once per block, in parameter units.
// Defaults are the parameters' defaults. Note the order: output follows
// width and echo follows input.
struct EngineParams {
    int algorithm = 1;
    float decay = 0.5f;
    float size = 0.5f;
    float predelay = 20.0f; // ms
    float mix = 0.35f;
    float charA = 0.5f;
    float charB = 0.5f;
    float hiDamp = 0.6f;
    float lowDecay = 0.5f;
    float lowCut = 40.0f;     // Hz
    float highCut = 16000.0f; // Hz
    float tilt = 0.0f;
    float width = 1.0f;
    float output = 0.0f; // dB
    float tankMod = 0.3f;
    float tankRate = 0.5f;
    int fxType = 0;
    float fxDepth = 0.3f;
    float fxRate = 0.4f;
    float drive = 0.0f;
    float compress = 0.0f;
    float duck = 0.0f;
    float duckRelease = 0.4f;
    float input = 0.0f; // dB
    float echo = 0.0f;
    bool freeze = false;
    bool killDry = false;
    bool bypass = false;
    bool trails = true;
};

} // namespace oq
