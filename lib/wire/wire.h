// The VIZER protocol as both ends speak it: frames and field encodings, the
// opcodes, every request's shape, the record data encoding and the version
// key. The client driver and the I/O server share this one codec.
#pragma once

#include "block_code.h"
#include "catalog_replies.h"
#include "field_io.h"
#include "frame.h"
#include "opcodes.h"
#include "record_data.h"
#include "requests.h"
