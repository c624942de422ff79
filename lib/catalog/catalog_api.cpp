// The catalog functions: table and column lists built into an environment's
// work area from a dictionary source, fetched one entry at a time.
#include "work_area.h"

#include "closed_at_end.h"
#include "embedded_dictionary.h"
#include "ini_dictionary.h"
#include "placement.h"
#include "table_lookup.h"

#include "core/core.h"
#include "core/driver_registry.h"
#include "core/entry_frame.h"

#include <orxio/orxio.h>

#include <type_traits>

namespace orx::catalog {
namespace {

constexpr const char *kRemotePrefix = "[rmt:";

std::string Text(const char *text) { return text ? text : ""; }

// Builds the table list of area from source; the list keeps what was read
// when it fails.
bool BuildTables(WorkArea &area, const std::string &source, const char *text2, const char *text3) {
    CopyCut(area.source, source);
    CopyCut(area.text2, Text(text2));
    CopyCut(area.text3, Text(text3));
    area.tables.clear();
    area.tablePosition = 0;
    return ReadTables(area.owner->number, source, area.tables);
}

// Builds the column list of a table: from its INI section when it has one,
// else from the file's own dictionary records.
bool BuildColumns(WorkArea &area, TableEntry &table) {
    area.columns.clear();
    area.columnPosition = 0;
    ClosedAtEnd file{ORK_OpenExt(area.owner->number, table.path.c_str(), nullptr, 0, ORK_OPEN_READONLY, nullptr)};
    if (file.h <= 0)
        return false;
    std::vector<ColumnEntry> columns;
    if (!ReadIniColumns(table, columns)) {
        area.columns = std::move(columns);
        return false;
    }
    if (columns.empty())
        return ReadEmbeddedColumns(file.h, area.columns) && !area.columns.empty();
    FileLayout layout;
    const Pinned<Handle> h = PinHandle(file.h);
    const bool described = h && RunEntryFrame(h.get(), WriteChecks::No, [&](Handle &handle) {
                               return handle.driver->Describe(handle, layout) ? 0 : -1;
                           }) == 0;
    PlaceColumns(columns, described ? LeadingKeyColumns(columns, layout) : 0, false);
    area.columns = std::move(columns);
    return true;
}

// Copies the next entry of a list into the caller's record: 0 after the
// last, and the call after that starts again at the first.
template <class Entry, class Record, class Copy>
int32_t FetchNext(intptr_t value, std::vector<Entry> WorkArea::*list, size_t WorkArea::*position, Record *record,
                  Copy copy) {
    if (!record)
        return 0;
    return WithWorkArea(value, [&](WorkArea &area) {
        if (area.forwarded) {
            const ServerHooks &hooks = Drivers().serverHooks();
            if constexpr (std::is_same_v<Record, OR_TABLE_INFO>)
                return hooks.fetchTable(*area.owner, record);
            else
                return hooks.fetchColumn(*area.owner, record);
        }
        size_t &at = area.*position;
        if (at >= (area.*list).size()) {
            at = 0;
            return 0;
        }
        copy((area.*list)[at++], *record);
        return 1;
    });
}

void CopyTable(const TableEntry &entry, OR_TABLE_INFO &out) {
    std::memcpy(out.name, entry.name, sizeof out.name);
    std::memcpy(out.text7, entry.text7, sizeof out.text7);
    std::memcpy(out.fileSpec, entry.fileSpec, sizeof out.fileSpec);
    std::memcpy(out.text4, entry.text4, sizeof out.text4);
    std::memcpy(out.text8, entry.text8, sizeof out.text8);
    std::memcpy(out.text12, entry.text12, sizeof out.text12);
    out.extraALength = 0; // the sources keep no extra texts
    out.extraBLength = 0;
    out.separator = static_cast<uint8_t>(entry.separator);
}

void CopyColumn(const ColumnEntry &entry, OR_COLUMN_INFO &out) {
    std::memcpy(out.name, entry.name, sizeof out.name);
    std::memcpy(out.formatMask, entry.formatMask, sizeof out.formatMask);
    std::memcpy(out.className, entry.className, sizeof out.className);
    std::memcpy(out.text81, entry.text81, sizeof out.text81);
    std::memcpy(out.text11, entry.text11, sizeof out.text11);
    std::memcpy(out.text81b, entry.text81b, sizeof out.text81b);
    std::memcpy(out.text81c, entry.text81c, sizeof out.text81c);
    std::memcpy(out.text251, entry.text251, sizeof out.text251);
    std::memcpy(out.text41, entry.text41, sizeof out.text41);
    std::memcpy(out.mustBe, entry.mustBe, sizeof out.mustBe);
    std::memcpy(out.recType, entry.recType, sizeof out.recType);
    std::memcpy(out.sameAs, entry.sameAs, sizeof out.sameAs);
    out.extraALength = 0;
    out.extraBLength = 0;
    out.flags = entry.flags;
    out.compare = entry.compare;
    out.field = entry.field;
    out.offset = entry.offset;
    out.type = entry.type;
    out.format = entry.format;
    out.length = entry.length;
    out.decimals = entry.decimals;
    out.further = entry.further;
    out.pad = entry.pad;
    out.separator = entry.separator;
}

bool IsRemote(const std::string &source) { return source.compare(0, 5, kRemotePrefix) == 0; }

// The list goes to the server when the source is a remote name (connecting
// the owner to its server; the path after "]" is the server's name for the
// dictionary) or the owner already works through one. Sets *served and
// gives the path to send, or sets nothing when the list is made here.
bool ServerSource(WorkArea &area, const char *source, const char **serverSource) {
    const ServerHooks &hooks = Drivers().serverHooks();
    if (!hooks.getTables)
        return false;
    if (source && IsRemote(source)) {
        ServerConnector connect = Drivers().serverConnector();
        size_t pathStart = 0;
        if (!connect || connect(*area.owner, source + 5, &pathStart) != 0)
            return false;
        *serverSource = source + 5 + pathStart;
        return true;
    }
    if (!OwnerWorksThroughServer(area))
        return false;
    *serverSource = source ? source : "";
    return true;
}

} // namespace
} // namespace orx::catalog

using namespace orx;
using namespace orx::catalog;

extern "C" {

ORXIO_API ORK_CATALOG ORXIO_CALL ORRequestHandle(ORK_ENV number) {
    Pinned<Environment> env = PinEnvironment(number);
    if (!env)
        return 0;
    EnvSection section(*env);
    return reinterpret_cast<ORK_CATALOG>(RequestWorkArea(*env));
}

ORXIO_API int32_t ORXIO_CALL ORFreeHandle(ORK_CATALOG area) {
    FreeWorkArea(area);
    return 0;
}

ORXIO_API int32_t ORXIO_CALL ORGetTables(ORK_CATALOG value, const char *source, const char *text2,
                                         const char *text3, int32_t option, int32_t *count) {
    if (!source)
        return 0;
    return WithWorkArea(value, [&](WorkArea &area) {
        const char *serverSource = nullptr;
        area.forwarded = ServerSource(area, source, &serverSource);
        if (area.forwarded) {
            if (count)
                *count = 0;
            return Drivers().serverHooks().getTables(*area.owner, serverSource, text2 ? text2 : "",
                                                     text3 ? text3 : "", option, count);
        }
        if (IsRemote(source))
            return 0; // its server cannot be reached
        try {
            const bool built = BuildTables(area, source, text2, text3);
            if (count)
                *count = static_cast<int32_t>(area.tables.size());
            return built ? 1 : 0;
        } catch (...) { // memory ran out: the list stays as far as it was built
            return 0;
        }
    });
}

ORXIO_API int32_t ORXIO_CALL ORGetColumns(ORK_CATALOG value, const char *source, const char *text2,
                                          const char *table, const char *fileSpec, int32_t *count) {
    if (!table)
        return 0;
    return WithWorkArea(value, [&](WorkArea &area) {
        const char *serverSource = nullptr;
        area.forwarded = ServerSource(area, source, &serverSource);
        if (area.forwarded) {
            if (count)
                *count = 0;
            return Drivers().serverHooks().getColumns(*area.owner, serverSource, text2 ? text2 : "", table,
                                                      fileSpec ? fileSpec : "", count);
        }
        if (source && IsRemote(source))
            return 0;
        try {
            if (source && *source && !BuildTables(area, source, text2, table))
                return 0;
            TableEntry *entry = FindTable(area.tables, table);
            if (!entry)
                return 0;
            if (fileSpec && *fileSpec) {
                entry->path = ColumnsFile(*entry, fileSpec, area.source);
                CopyCut(entry->fileSpec, entry->path);
            }
            const bool built = BuildColumns(area, *entry);
            if (count)
                *count = static_cast<int32_t>(area.columns.size());
            return built ? 1 : 0;
        } catch (...) {
            return 0;
        }
    });
}

ORXIO_API int32_t ORXIO_CALL ORFetchTable(ORK_CATALOG value, OR_TABLE_INFO *table) {
    return FetchNext(value, &WorkArea::tables, &WorkArea::tablePosition, table, CopyTable);
}

ORXIO_API int32_t ORXIO_CALL ORFetchColumn(ORK_CATALOG value, OR_COLUMN_INFO *column) {
    return FetchNext(value, &WorkArea::columns, &WorkArea::columnPosition, column, CopyColumn);
}

} // extern "C"
