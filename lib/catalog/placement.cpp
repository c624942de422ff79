// Placing columns at their fields and offsets.
#include "placement.h"

#include "keyed/keyed.h"

namespace orx::catalog {

// Key columns run from offset 0, and each starts where the last one ended: lengths 4 and 6 give
// offsets 0 and 4. The loop stops early when keyColumns exceeds the list.
void PlaceColumns(std::vector<ColumnEntry> &columns, size_t keyColumns, bool dropOthers) {
    int32_t offset = 0;
    size_t i = 0;
    for (; i < keyColumns && i < columns.size(); ++i) {
        columns[i].field = 0;
        columns[i].offset = offset;
        offset += columns[i].length;
    }
    offset = 0;
    int32_t field = 1;
    while (i < columns.size()) {
        ColumnEntry &column = columns[i];
        const bool separated = IsSeparatedFormat(column.format), fixed = IsFixedFormat(column.format);
        // Erasing moves the next column down to index i, so the loop goes on without stepping. Key
        // columns are never dropped.
        if (dropOthers && !separated && !fixed) {
            columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A named field is where the columns after it continue too: a
        // section that names the first column of each field places the rest.
        if (column.namesField)
            field = column.field;
        if (column.namesField || column.namesOffset)
            offset = column.offset;
        column.field = field;
        column.offset = offset;
        // A kept column of neither format leaves field and offset as they are, so the next column
        // shares its place.
        if (separated) {
            ++field;
            offset = 0;
        } else if (fixed) {
            offset += column.length;
        }
        ++i;
    }
}

size_t LeadingKeyColumns(const std::vector<ColumnEntry> &columns, const FileLayout &layout) {
    if (layout.formatCode == 1)
        return columns.empty() ? 0 : 1;
    bool keyInArea = false;
    if (!layout.keys.empty())
        for (const SegmentLayout &segment : layout.keys[0].segments)
            keyInArea = keyInArea || segment.field == keyed::kKeyAreaField;
    if (!keyInArea)
        return 0;
    size_t count = 0;
    int32_t offset = 0;
    // Columns are counted until their running offset reaches the key length: with a key length of
    // 10 and column lengths 4, 6, 3, the offsets go 0, 4, 10 and two columns count.
    while (count < columns.size() && offset < layout.primaryKeyLength && !columns[count].namesField &&
           !columns[count].namesOffset && columns[count].length > 0)
        offset += columns[count++].length;
    return count;
}

} // namespace orx::catalog
