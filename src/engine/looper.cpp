#include "engine/looper.h"

namespace oq {

void Looper::prepare(float) {}
void Looper::process(float*, float*, int) noexcept {}
void Looper::pushCommand(int) noexcept {}
void Looper::applyCommand(int) noexcept {}
void Looper::finishRecording(int) noexcept {}

} // namespace oq
