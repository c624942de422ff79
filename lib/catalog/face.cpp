/*
 * Finds the columns file a table would use, either from a source read afresh or from the work
 * area's stored tables, without changing the work area; a forwarded area or one whose owner works
 * through a server gives an empty name.
 */
#include "face.h"

#include "table_lookup.h"
#include "work_area.h"

namespace orx::catalog {

std::string ColumnsFileFor(ORK_CATALOG value, const char *source, const char *table, const char *fileSpec) {
    std::string file;
    if (!table)
        return file;
    WithWorkArea(value, [&](WorkArea &area) {
        if (area.forwarded || OwnerWorksThroughServer(area))
            return 0;
        const bool fresh = source && *source;
        std::vector<TableEntry> read;
        if (fresh && !ReadTables(area.owner->number, source, read))
            return 0;
        std::vector<TableEntry> &tables = fresh ? read : area.tables;
        const TableEntry *entry = FindTable(tables, table);
        if (entry)
            file = ColumnsFile(*entry, fileSpec, fresh ? std::string(source) : std::string(area.source));
        return 0;
    });
    return file;
}

} // namespace orx::catalog
