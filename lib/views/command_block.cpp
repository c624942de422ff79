/*
 * Builds the command blocks handed to the views runtime. The constructor zeroes a block and sets
 * its code, object and name, Integer and Text append arguments in call order, and Run passes the
 * block to RunCommand. Text arguments point into the command's own strings, so the command must
 * outlive Run.
 */
#include "command_block.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace orx {

#if defined(_WIN32) && !defined(_WIN64)
// The runtime is built against this layout: 436 bytes, 32-bit fields.
static_assert(sizeof(ORX_VIEWS_COMMAND) == 436, "command block size");
static_assert(offsetof(ORX_VIEWS_COMMAND, name) == 8, "name");
static_assert(offsetof(ORX_VIEWS_COMMAND, resultType) == 12, "result type");
static_assert(offsetof(ORX_VIEWS_COMMAND, resultLength) == 16, "result length");
static_assert(offsetof(ORX_VIEWS_COMMAND, resultValue) == 24, "result value");
static_assert(offsetof(ORX_VIEWS_COMMAND, argumentCount) == 32, "argument count");
static_assert(offsetof(ORX_VIEWS_COMMAND, arguments) == 36, "arguments");
static_assert(sizeof(ORX_VIEWS_ARGUMENT) == 20, "argument");
static_assert(offsetof(ORX_VIEWS_ARGUMENT, value) == 12, "argument value");
#endif
// A floating-point result spans the result value and the word after it.
static_assert(offsetof(ORX_VIEWS_COMMAND, resultSpare) + sizeof(int32_t) - offsetof(ORX_VIEWS_COMMAND, resultValue) >=
                  sizeof(double),
              "room for a floating-point result");

RuntimeCommand::RuntimeCommand(int32_t code, int32_t object, const char *name) {
    // Zeroing leaves argumentCount at 0, so the first argument lands in slot 0, and clears every
    // field the runtime might read.
    std::memset(&block_, 0, sizeof block_);
    block_.code = code;
    block_.object = object;
    block_.name = name;
}

RuntimeCommand &RuntimeCommand::Integer(int32_t value) {
    ORX_VIEWS_ARGUMENT &argument = block_.arguments[block_.argumentCount++];
    argument.type = ORX_VIEWS_INTEGER;
    argument.value = value;
    return *this;
}

RuntimeCommand &RuntimeCommand::Text(std::string value) {
    const int32_t index = block_.argumentCount++;
    // A text uses the same index in texts_ as its argument, so each argument's pointer and length
    // refer to its own string.
    std::string &kept = texts_[static_cast<size_t>(index)];
    kept = std::move(value);
    ORX_VIEWS_ARGUMENT &argument = block_.arguments[index];
    argument.type = ORX_VIEWS_TEXT;
    argument.length = static_cast<int32_t>(kept.size());
    argument.value = reinterpret_cast<intptr_t>(kept.c_str());
    return *this;
}

bool Execute(const std::string &text) {
    // The temporary command lives to the end of this statement, so its copy of text stays valid
    // while Run executes.
    return RuntimeCommand(ORX_VIEWS_EXECUTE, 0, "").Text(text).Run().ok;
}

double FloatResult(const ORX_VIEWS_COMMAND &block) {
    double value = 0;
    // Copying bytes reads the eight-byte result that begins at resultValue without treating that
    // field as a double.
    std::memcpy(&value, reinterpret_cast<const char *>(&block) + offsetof(ORX_VIEWS_COMMAND, resultValue),
                sizeof value);
    return value;
}

} // namespace orx
