#include "engine/delay_line.h"

namespace oq {

int nextPow2(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void DelayLine::prepare(int maxDelaySamples)
{
    const int size = nextPow2(maxDelaySamples + 4);
    buffer.assign((size_t) size, 0.0f);
    mask = size - 1;
    writeIndex = 0;
    filled = size; // all zeros: nothing stale to hide
}

} // namespace oq
