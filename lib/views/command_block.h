// Building the command blocks sent to the views runtime.
#pragma once

#include "runtime_binding.h"

#include <orxio/views_runtime.h>

#include <array>
#include <cstdint>
#include <string>

namespace orx {

class RuntimeCommand {
  public:
    RuntimeCommand(int32_t code, int32_t object, const char *name);
    RuntimeCommand &Integer(int32_t value);
    RuntimeCommand &Text(std::string value);
    CommandResult Run() { return RunCommand(block_); }
    const ORX_VIEWS_COMMAND &block() const { return block_; }

  private:
    ORX_VIEWS_COMMAND block_;
    std::array<std::string, ORX_VIEWS_MAX_ARGUMENTS> texts_; // the arguments' storage
};

// A command text (code 1001): true when the runtime accepted it.
bool Execute(const std::string &text);

// The floating-point result a block holds: the eight bytes from its result
// value on.
double FloatResult(const ORX_VIEWS_COMMAND &block);

} // namespace orx
