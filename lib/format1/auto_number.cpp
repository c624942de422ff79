// Numbering new records: numeric key segments whose field holds no number
// get the file's next sequence number (the shared routine, with this
// format's rules).
#include "format1.h"

#include "core/errors.h"

namespace orx::f1 {

bool NumberNewRecord(Format1Handle &h, RecordImage &record, bool mayReplace) {
    File &file = h.file();
    const Layout &layout = file.layout;
    NumberingRules rules;
    rules.numericSegment = layout.numericSegment;
    if (!layout.blockModel) // block-model records continue in further parts
        rules.maxData = static_cast<size_t>(layout.maxDataLength);
    rules.mayReplace = mayReplace;
    const Numbering numbering = keyed::NumberNewRecord(layout, rules, record.area, record.data, file.sequenceCounter);
    if (numbering.error)
        RaiseError(h, numbering.error);
    return numbering.countOn;
}

} // namespace orx::f1
