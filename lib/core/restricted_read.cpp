#include "restrict.h"

namespace orx {

int32_t GenericRestrictedRead(Handle &h, const RestrictedReadArgs &) { NotSupported(h); }

} // namespace orx
