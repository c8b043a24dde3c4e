/*
 * Gives NotifyListener its out-of-line destructor, which adds no work of its own.
 */
#include "vantor/NotifyListener.h"

namespace vantor {

NotifyListener::~NotifyListener() = default;

} // namespace vantor
