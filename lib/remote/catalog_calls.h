// The catalog calls of an environment that works through a server, as the
// server side of core's hooks. Each answers as the catalog call does; 0 when
// the server cannot be asked or its reply cannot be read.
#pragma once

#include "../core/core.h"

namespace orx::remote {

int32_t ForwardGetTables(Environment &env, const char *source, const char *text2, const char *text3, int32_t option,
                         int32_t *count);
int32_t ForwardGetColumns(Environment &env, const char *source, const char *text2, const char *table,
                          const char *fileSpec, int32_t *count);
int32_t ForwardFetchTable(Environment &env, OR_TABLE_INFO *table);
int32_t ForwardFetchColumn(Environment &env, OR_COLUMN_INFO *column);
int32_t ForwardDescribeFile(Handle &h, OR_FILE_INFO *file);
int32_t ForwardDescribeIndex(Handle &h, int32_t firstKey, int32_t *keyCount, int32_t *segmentCount,
                             OR_KEY_INFO *keys, OR_SEGMENT_INFO *segments);

} // namespace orx::remote
