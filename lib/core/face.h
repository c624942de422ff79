// What the library's own tools may use of the core beyond the public API.
#pragma once

#include <cstdint>

namespace orx {

// The text of an error number; "Unknown error" outside 0..44. The API gives
// texts only through a handle, and an open that failed has none.
const char *ErrorText(int32_t number);

} // namespace orx
