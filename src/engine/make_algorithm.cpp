#include "engine/algorithm.h"
#include "engine/silent_placeholder.h"

namespace oq {

std::unique_ptr<Algorithm> makeAlgorithm(int index)
{
    switch (index) {
    case 0: return std::make_unique<SilentPlaceholder>(); // Plate
    case 1: return std::make_unique<SilentPlaceholder>(); // Hall
    case 2: return std::make_unique<SilentPlaceholder>(); // Room
    case 3: return std::make_unique<SilentPlaceholder>(); // Spring
    case 4: return std::make_unique<SilentPlaceholder>(); // Charon
    case 5: return std::make_unique<SilentPlaceholder>(); // Halo
    case 6: return std::make_unique<SilentPlaceholder>(); // Mirror
    case 7: return std::make_unique<SilentPlaceholder>(); // Gate
    case 8: return std::make_unique<SilentPlaceholder>(); // Drift
    default: return std::make_unique<SilentPlaceholder>(); // Dust
    }
}

} // namespace oq
