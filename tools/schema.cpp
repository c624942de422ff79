/*
 * Reads a JSON schema for a new keyed file into format-1 and format-2 file plans, and converts
 * either plan to the other. ParseSchema first builds the format-1 plan, one segment plan per entry
 * of each key's segments list, with the key's position as its number. For a format-2 schema it
 * then derives the format-2 plan with Format2PlanOf. For format 1 it hands the plan to
 * DescriptionProblem. Each field is read through a helper that applies its default, checks its
 * type and range, and throws with the field's name; the single catch turns that exception into the
 * returned message.
 */
#include "schema.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>

namespace orxutil {
namespace {

using nlohmann::json;

// Segment flag bits. In format 1, kUnique sits on the first segment of a key; in format 2, it sits
// in the key's own flags.
constexpr uint16_t kUnique = 0x0001, kUpper = 0x0002, kLower = 0x0004, kNoAccents = 0x0008;
// The keys list may hold at most this many keys, numbered 0 upward by position.
constexpr int kMostKeys = 16;

// Every value is checked before it is narrowed into the description, and a
// bad one is named by its field: a number out of range would otherwise be
// stored cut down to its low bits.
[[noreturn]] void Refuse(const std::string &field, const std::string &what) {
    throw std::invalid_argument(field + " " + what);
}

int64_t Integer(const json &object, const std::string &field, int64_t fallback, int64_t low, int64_t high,
                bool required = false) {
    // An absent field takes the fallback unless it is required. A present one must be an integer
    // in low..high inclusive.
    if (!object.contains(field)) {
        if (required)
            Refuse(field, "is missing");
        return fallback;
    }
    const json &value = object[field];
    const std::string range = std::to_string(low) + ".." + std::to_string(high);
    if (!value.is_number_integer())
        Refuse(field, "must be a whole number " + range + ", not " + value.dump());
    // An unsigned value may be above every signed one: it is compared as
    // unsigned against both bounds.
    const bool inRange = value.is_number_unsigned()
                             ? high >= 0 && value.get<uint64_t>() <= uint64_t(high) &&
                                   (low <= 0 || value.get<uint64_t>() >= uint64_t(low))
                             : value.get<int64_t>() >= low && value.get<int64_t>() <= high;
    if (!inRange)
        Refuse(field, "must be " + range + ", not " + value.dump());
    // The range check has passed, so the callers' narrowing casts keep the value whole.
    return value.get<int64_t>();
}

bool Boolean(const json &object, const std::string &field, bool fallback) {
    if (!object.contains(field))
        return fallback;
    if (!object[field].is_boolean())
        Refuse(field, "must be true or false, not " + object[field].dump());
    return object[field].get<bool>();
}

std::string Text(const json &object, const std::string &field, const std::string &fallback) {
    if (!object.contains(field))
        return fallback;
    if (!object[field].is_string())
        Refuse(field, "must be a string, not " + object[field].dump());
    return object[field].get<std::string>();
}

const json &List(const json &object, const std::string &field) {
    // A missing field, a non-list and an empty list all get the same refusal.
    if (!object.contains(field) || !object[field].is_array() || object[field].empty())
        Refuse(field, "must be a list of at least one entry");
    return object[field];
}

int FieldOf(const json &segment) {
    // A field given as a string maps "key" to 255 and "data" to 0. A number 0..255 is taken as it
    // is, and an absent field means 255, the key.
    if (segment.contains("field") && segment["field"].is_string()) {
        const std::string name = segment["field"].get<std::string>();
        if (name == "key")
            return 0xFF;
        if (name == "data")
            return 0;
        Refuse("field", "is \"key\", \"data\" or a field number, not \"" + name + "\"");
    }
    return static_cast<int>(Integer(segment, "field", 0xFF, 0, 255));
}

// A field separator: one byte as a one-character string or as its number.
int SeparatorOf(const json &schema) {
    // An absent or null separator gives -1, meaning the file has none.
    if (!schema.contains("separator") || schema["separator"].is_null())
        return -1;
    const json &separator = schema["separator"];
    if (separator.is_string()) {
        const std::string text = separator.get<std::string>();
        if (text.size() != 1)
            Refuse("separator", "must be one single-byte character or a number 0..255, not " + separator.dump());
        // A one-character string gives its byte, so "|" and the number 124 describe the same
        // separator.
        return static_cast<uint8_t>(text[0]);
    }
    return static_cast<int>(Integer(schema, "separator", -1, 0, 255));
}

orx::f1::SegmentPlan SegmentOf(const json &segment, int key) {
    if (!segment.is_object())
        Refuse("a segment", "must be an object, not " + segment.dump());
    orx::f1::SegmentPlan out;
    out.key = key;
    out.field = FieldOf(segment);
    // offset is 0..4095, and length is 1..127 and required. The default offset puts a segment at
    // the start of its field.
    out.offset = static_cast<int>(Integer(segment, "offset", 0, 0, 4095));
    out.length = static_cast<int>(Integer(segment, "length", 0, 1, 127, true));
    out.descending = Boolean(segment, "descending", false);
    const std::string fold = Text(segment, "fold", "");
    // fold and accents set the case and accent bits. An explicit flags number is ORed on top, so
    // it can add bits but never clear them.
    if (fold == "upper")
        out.flags |= kUpper;
    else if (fold == "lower")
        out.flags |= kLower;
    else if (!fold.empty())
        Refuse("fold", "is \"upper\" or \"lower\", not \"" + fold + "\"");
    if (!Boolean(segment, "accents", true))
        out.flags |= kNoAccents;
    out.flags |= static_cast<uint16_t>(Integer(segment, "flags", 0, 0, 0xFFFF));
    out.pad = static_cast<uint8_t>(Integer(segment, "pad", 0, 0, 255));
    return out;
}

} // namespace

orx::f2::FilePlan Format2PlanOf(const orx::f1::FilePlan &format1, int blockSizeKiB) {
    orx::f2::FilePlan out;
    out.blockSizeKiB = blockSizeKiB;
    out.compressed = format1.compressed;
    out.maxDataLength = format1.maxDataLength;
    out.primaryKeyLength = format1.primaryKeyLength;
    out.recordLimit = format1.recordLimit;
    out.separator = format1.separator;
    for (const orx::f1::SegmentPlan &segment : format1.segments) {
        // A key's entry is created at its first segment, and its unique flag is taken from that
        // segment, for keys above 0 only.
        if (size_t(segment.key) >= out.keys.size()) {
            out.keys.resize(size_t(segment.key) + 1);
            out.keys[size_t(segment.key)].flags = segment.key > 0 && (segment.flags & kUnique) ? kUnique : 0;
        }
        // The key field 255 becomes 0xFFFF in format 2, and kUnique is cleared from each segment
        // because it now lives on the key.
        out.keys[size_t(segment.key)].segments.push_back(
            {segment.field == 0xFF ? 0xFFFF : segment.field, segment.offset, segment.length, segment.descending,
             uint32_t(segment.flags & ~kUnique), segment.pad});
    }
    return out;
}

orx::f1::FilePlan Format1PlanOf(const orx::f2::FilePlan &format2) {
    orx::f1::FilePlan out;
    // A format-2 plan always converts to block storage, with a code one less than its size in KiB:
    // 4 KiB gives code 3.
    out.blockModel = true;
    out.compressed = format2.compressed;
    out.blockSizeCode = format2.blockSizeKiB - 1;
    out.maxDataLength = format2.maxDataLength;
    out.primaryKeyLength = format2.primaryKeyLength;
    out.recordLimit = format2.recordLimit;
    out.separator = format2.separator;
    for (size_t key = 0; key < format2.keys.size(); ++key) {
        bool first = true;
        for (const orx::f2::SegmentPlan &segment : format2.keys[key].segments) {
            orx::f1::SegmentPlan plan;
            plan.key = int(key);
            plan.field = segment.field == 0xFFFF ? 0xFF : segment.field;
            plan.offset = segment.offset;
            plan.length = segment.length;
            plan.descending = segment.descending;
            // The key's unique flag returns only to its first segment, matching where ParseSchema
            // puts it.
            plan.flags = static_cast<uint16_t>(segment.flags | (first && key > 0 && (format2.keys[key].flags & kUnique) ? kUnique : 0));
            plan.pad = segment.pad;
            out.segments.push_back(plan);
            first = false;
        }
    }
    return out;
}

std::string ParseSchema(const std::string &text, Schema &out) {
    try {
        const json schema = json::parse(text);
        if (!schema.is_object())
            return "the schema must be a JSON object";
        // out is reset before filling, so nothing from an earlier schema survives into this one.
        out = Schema{};
        out.format = static_cast<int>(Integer(schema, "format", 1, 1, 2));
        orx::f1::FilePlan &plan = out.format1;
        const bool format2 = out.format == 2;
        // Slot storage and the fill percentage exist only in format 1, so a format-2 schema that
        // names them is refused.
        if (format2)
            for (const char *field : {"storage", "fill_percent"})
                if (schema.contains(field))
                    return std::string(field) + " is for format-1 files only";
        // Storage defaults to block for format 2 and to slot for format 1.
        const std::string storage = Text(schema, "storage", format2 ? "block" : "slot");
        if (storage != "slot" && storage != "block")
            return "storage is \"slot\" or \"block\", not \"" + storage + "\"";
        plan.blockModel = storage == "block";
        plan.compressed = Boolean(schema, "compressed", false);
        if (plan.compressed && !plan.blockModel)
            return "compressed needs \"storage\": \"block\": only data blocks hold compressed records";
        // The block size is 1..128 KiB in format 1 and 4..128 KiB in format 2, defaulting to the
        // lower bound. The plan stores it as a code: 1 KiB is code 0.
        const int blockSizeKiB = static_cast<int>(Integer(schema, "block_size_kib", format2 ? 4 : 1, format2 ? 4 : 1, 128));
        plan.blockSizeCode = blockSizeKiB - 1;
        plan.primaryKeyLength = static_cast<int>(Integer(schema, "primary_key_length", 0, 0, 127, true));
        plan.maxDataLength = static_cast<int>(Integer(schema, "data_length", 0, 0, 32767, true));
        // Only format 1 checks that the data length fits a data block of the chosen size.
        if (!format2 && plan.maxDataLength > orx::f1::MostDataLength(plan))
            return "data_length " + std::to_string(plan.maxDataLength) + " does not fit a data block of " +
                   std::to_string(plan.blockSizeCode + 1) + " KiB with this primary key area" +
                   (plan.compressed ? " and compression" : "") + ": at most " +
                   std::to_string(orx::f1::MostDataLength(plan));
        plan.recordLimit = static_cast<uint32_t>(Integer(schema, "record_limit", 0, 0, INT32_MAX));
        // Reaches here with a value only in format 1, since format 2 refused the field above.
        plan.fillPercent = static_cast<int>(Integer(schema, "fill_percent", 0, 0, 100));
        plan.separator = SeparatorOf(schema);
        const bool largeFile = Boolean(schema, "large_file", false);
        if (largeFile && !format2)
            return "large_file is for format-2 files only";
        const json &keys = List(schema, "keys");
        // A list of more than 16 keys is refused before any key is read.
        if (keys.size() > kMostKeys)
            return "keys: at most " + std::to_string(kMostKeys);
        int key = 0;
        for (const json &description : keys) {
            if (!description.is_object())
                return "keys: each key must be an object, not " + description.dump();
            bool first = true;
            // unique marks only the key's first segment.
            const bool unique = Boolean(description, "unique", false);
            for (const json &segment : List(description, "segments")) {
                orx::f1::SegmentPlan segmentPlan = SegmentOf(segment, key);
                if (first && unique)
                    segmentPlan.flags |= kUnique;
                first = false;
                plan.segments.push_back(segmentPlan);
            }
            // Key numbers follow the list's order, starting at 0.
            ++key;
        }
        if (format2) {
            // Format 2 is derived from the checked format-1 plan and the block size in KiB, plus
            // the large-file bit, which format 1 lacks.
            out.format2 = Format2PlanOf(plan, blockSizeKiB);
            out.format2.largeFile = largeFile;
            return "";
        }
        return orx::f1::DescriptionProblem(plan);
    } catch (const std::exception &problem) {
        return problem.what();
    }
}

} // namespace orxutil
