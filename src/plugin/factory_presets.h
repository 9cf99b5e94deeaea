#pragma once

#include <cstdint>

// One factory program: values in parameter units (not normalised), fields in the
// parameter tree's order from "algorithm" to "duckRelease".
struct FactoryPreset
{
    const char* name;
    int32_t algorithm;
    float decay;
    float size;
    float predelay;
    float mix;
    float charA;
    float charB;
    float hiDamp;
    float lowDecay;
    float lowCut;
    float highCut;
    float tilt;
    float width;
    float tankMod;
    float tankRate;
    int32_t fxType;
    float fxDepth;
    float fxRate;
    float echo;
    float drive;
    float compress;
    float duck;
    float duckRelease;
};

constexpr int numFactoryPresets = 110;

// Program p is record p: eleven per algorithm, grouped in algorithm order.
extern const FactoryPreset factoryPresets[numFactoryPresets];
