#include "schema.h"

#include <nlohmann/json.hpp>

namespace orxutil {
namespace {

using nlohmann::json;

constexpr uint16_t kUnique = 0x0001, kUpper = 0x0002, kLower = 0x0004, kNoAccents = 0x0008;

int FieldOf(const json &field) {
    if (field.is_string()) {
        const std::string name = field.get<std::string>();
        if (name == "key")
            return 0xFF;
        if (name == "data")
            return 0;
        throw std::invalid_argument("a field is \"key\", \"data\" or a field number, not \"" + name + "\"");
    }
    return field.get<int>();
}

orx::f1::SegmentSpec SegmentOf(const json &segment, int key) {
    orx::f1::SegmentSpec out;
    out.key = key;
    out.field = FieldOf(segment.value("field", json("key")));
    out.offset = segment.value("offset", 0);
    out.length = segment.at("length").get<int>();
    out.descending = segment.value("descending", false);
    const std::string fold = segment.value("fold", "");
    if (fold == "upper")
        out.flags |= kUpper;
    else if (fold == "lower")
        out.flags |= kLower;
    else if (!fold.empty())
        throw std::invalid_argument("fold is \"upper\" or \"lower\", not \"" + fold + "\"");
    if (segment.value("accents", true) == false)
        out.flags |= kNoAccents;
    out.flags |= segment.value("flags", 0);
    out.pad = static_cast<uint8_t>(segment.value("pad", 0));
    return out;
}

} // namespace

std::string ParseSchema(const std::string &text, orx::f1::FileSpec &out) {
    try {
        const json schema = json::parse(text);
        out = orx::f1::FileSpec{};
        const std::string storage = schema.value("storage", "slot");
        if (storage != "slot" && storage != "block")
            return "storage is \"slot\" or \"block\", not \"" + storage + "\"";
        out.blockModel = storage == "block";
        out.compressed = schema.value("compressed", false);
        out.blockSizeCode = schema.value("block_size_kib", 1) - 1;
        out.maxDataLength = schema.at("data_length").get<int>();
        out.primaryKeyLength = schema.at("primary_key_length").get<int>();
        out.recordLimit = schema.value("record_limit", 0u);
        out.fillPercent = schema.value("fill_percent", 0);
        if (schema.contains("separator") && !schema["separator"].is_null()) {
            const json &separator = schema["separator"];
            out.separator = separator.is_string() ? static_cast<uint8_t>(separator.get<std::string>().at(0))
                                                  : separator.get<int>();
        }
        int key = 0;
        for (const json &description : schema.at("keys")) {
            bool first = true;
            for (const json &segment : description.at("segments")) {
                orx::f1::SegmentSpec segmentSpec = SegmentOf(segment, key);
                if (first && description.value("unique", false))
                    segmentSpec.flags |= kUnique;
                first = false;
                out.segments.push_back(segmentSpec);
            }
            ++key;
        }
        return {};
    } catch (const std::exception &problem) {
        return problem.what();
    }
}

} // namespace orxutil
