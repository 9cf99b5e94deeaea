/*
 * Builds the reverb algorithm chosen by an index. Indices 0 to 8 each map to their own class, and
 * any other value, including a negative one, falls through to Dust.
 */
#include "engine/algorithm.h"
#include "engine/charon.h"
#include "engine/drift.h"
#include "engine/dust.h"
#include "engine/gate.h"
#include "engine/hall.h"
#include "engine/halo.h"
#include "engine/mirror.h"
#include "engine/plate.h"
#include "engine/room.h"
#include "engine/spring.h"

namespace oq {

std::unique_ptr<Algorithm> makeAlgorithm(int index)
{
    switch (index) {
    case 0: return std::make_unique<Plate>();
    case 1: return std::make_unique<Hall>();
    case 2: return std::make_unique<Room>();
    case 3: return std::make_unique<Spring>();
    case 4: return std::make_unique<Charon>();
    case 5: return std::make_unique<Halo>();
    case 6: return std::make_unique<Mirror>();
    case 7: return std::make_unique<Gate>();
    case 8: return std::make_unique<Drift>();
    default: return std::make_unique<Dust>();
    }
}

} // namespace oq
