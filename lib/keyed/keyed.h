// What the keyed formats share, for the areas that build on it: byte order,
// the block caches' index, collation, record compression, record fields, the
// key schema, key values, key nodes, key trees and their check, and slotted
// blocks. It depends on the standard library alone and raises nothing: its
// routines return values or result codes, the key trees report faults
// through the format's own node access, and each format's engine decides
// what a result means for its caller.
#pragma once

#include "block_index.h"
#include "byte_order.h"
#include "collation.h"
#include "compression.h"
#include "fields.h"
#include "key_node.h"
#include "key_schema.h"
#include "key_tree.h"
#include "key_value.h"
#include "numbering.h"
#include "slotted_area.h"
#include "tree_check.h"
