#include "engine/fdn.h"

namespace oq {

// The two sizes in use are compiled once here.
template class Fdn<8>;
template class Fdn<16>;

} // namespace oq
