// The schema file of orxutil create: a keyed file's layout in JSON, for
// either format, and the translation of one format's layout to the other's.
#pragma once

#include "format1/face.h"
#include "format2/face.h"

#include <string>

namespace orxutil {

struct Schema {
    int format = 1; // "format": 1 or 2
    orx::f1::FilePlan format1; // the description as read (format 2 too)
    orx::f2::FilePlan format2; // format 2: the file to make
};

// Reads the schema text. Returns an empty string, or what is wrong with the
// schema.
std::string ParseSchema(const std::string &text, Schema &out);

// The same keys, records and fields in the other format: a format-1 file
// becomes a format-2 file of blocks of blockSizeKiB, a format-2 file a
// format-1 file of data blocks of its block size.
orx::f2::FilePlan Format2PlanOf(const orx::f1::FilePlan &format1, int blockSizeKiB);
orx::f1::FilePlan Format1PlanOf(const orx::f2::FilePlan &format2);

} // namespace orxutil
