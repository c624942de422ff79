/*
 * Prints a run's results as Markdown. The first table gives operations per second for every engine
 * and phase, plus file sizes. A second table follows when the results hold both an engine whose
 * name begins with "orx" and at least one of the peers. Both tables go through Table, which writes
 * the header and separator rows when constructed and then one row per call. PrintReport calls the
 * two printers in that order.
 */
#include "report.h"

#include <algorithm>
#include <string>

namespace orxbench {
namespace {

const char *const kPeers[] = {"lmdb", "sqlite"};

// Zero seconds gives a rate of 0 rather than a division by zero. The ratio table shows a zero peer
// rate as a dash.
double Rate(const PhaseTime &p) { return p.seconds > 0 ? p.operations / p.seconds : 0; }

// Example: 1234567 prints as 1.23M, 45600 as 45.6k and 999 as 999.
std::string FormatRate(double rate) {
    char text[32];
    if (rate >= 1e6)
        std::snprintf(text, sizeof text, "%.2fM", rate / 1e6);
    else if (rate >= 1e3)
        std::snprintf(text, sizeof text, "%.1fk", rate / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f", rate);
    return text;
}

std::string FormatRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

// Returns a pointer into results that stays valid while the vector is unchanged, or nullptr when
// no engine has that name.
const EngineResult *Find(const std::vector<EngineResult> &results, const std::string &name) {
    for (const EngineResult &r : results)
        if (r.engine == name)
            return &r;
    return nullptr;
}

// rfind starting at position 0 can only match at the start, so this tests whether the engine name
// begins with "orx".
bool IsOrxio(const EngineResult &r) { return r.engine.rfind("orx", 0) == 0; }

// A Markdown table whose cells are as wide as its widest column name.
class Table {
public:
    // Columns are at least 8 wide and widen to the longest column name. A cell longer than that
    // pushes only its own row out of line.
    Table(std::FILE *out, const std::string &label, const std::vector<std::string> &columns) : out_(out) {
        for (const std::string &c : columns)
            width_ = std::max(width_, static_cast<int>(c.size()));
        Row(label, columns);
        // The label column's dashes cover its width plus the two padding spaces. Each data column
        // ends in a colon, which right-aligns it in Markdown.
        std::fprintf(out_, "|%s|", std::string(kLabelWidth + 2, '-').c_str());
        for (size_t i = 0; i < columns.size(); ++i)
            std::fprintf(out_, "%s:|", std::string(width_ + 1, '-').c_str());
        std::fprintf(out_, "\n");
    }

    void Row(const std::string &label, const std::vector<std::string> &cells) {
        std::fprintf(out_, "| %-*s |", kLabelWidth, label.c_str());
        for (const std::string &cell : cells)
            std::fprintf(out_, " %*s |", width_, cell.c_str());
        std::fprintf(out_, "\n");
    }

private:
    static constexpr int kLabelWidth = 36;
    std::FILE *out_;
    int width_ = 8;
};

void PrintRates(std::FILE *out, const std::vector<EngineResult> &results) {
    std::vector<std::string> columns;
    for (const EngineResult &r : results)
        columns.push_back(r.engine);
    Table table(out, "operations per second", columns);
    for (int p = 0; p < kPhases; ++p) {
        std::vector<std::string> cells;
        for (const EngineResult &r : results)
            cells.push_back(FormatRate(Rate(r.phases[p])));
        table.Row(PhaseName(static_cast<Phase>(p)), cells);
    }
    std::vector<std::string> sizes, compactedSizes;
    for (const EngineResult &r : results) {
        // Sizes are rounded up to whole KiB, so 1025 bytes prints as 2.
        sizes.push_back(std::to_string((r.fileSize + 1023) / 1024));
        compactedSizes.push_back(std::to_string((r.compactedFileSize + 1023) / 1024));
    }
    table.Row("file size, KiB", sizes);
    table.Row("file size of the copy, KiB", compactedSizes);
}

// Every ratio is better-for-orxio above 1: rates orxio/peer, sizes peer/orxio.
void PrintRatios(std::FILE *out, const std::vector<EngineResult> &results) {
    std::vector<std::string> columns;
    std::vector<std::pair<const EngineResult *, const EngineResult *>> pairs;
    // Pairs follow the order of results and then the order of kPeers. For example, an engine named
    // orxio with both peers present gives the columns orxio/lmdb and orxio/sqlite.
    for (const EngineResult &r : results)
        for (const char *peer : kPeers)
            if (const EngineResult *p = Find(results, peer); p && IsOrxio(r)) {
                columns.push_back(r.engine + "/" + peer);
                pairs.emplace_back(&r, p);
            }
    // With no pair, both the ratio table and its blank separating line are left out.
    if (pairs.empty())
        return;
    std::fprintf(out, "\n");
    Table table(out, "orxio / peer (> 1: orxio ahead)", columns);
    for (int p = 0; p < kPhases; ++p) {
        std::vector<std::string> cells;
        for (const auto &[orxio, peer] : pairs) {
            const double peerRate = Rate(peer->phases[p]);
            cells.push_back(peerRate > 0 ? FormatRatio(Rate(orxio->phases[p]) / peerRate) : "-");
        }
        table.Row(PhaseName(static_cast<Phase>(p)), cells);
    }
    // A pointer to a size member lets one loop build both size rows. An orx size of zero prints a
    // dash.
    const auto sizeRatios = [&](int64_t EngineResult::*size) {
        std::vector<std::string> cells;
        for (const auto &[orxio, peer] : pairs)
            cells.push_back(orxio->*size > 0 ? FormatRatio(double(peer->*size) / (orxio->*size)) : "-");
        return cells;
    };
    // Example: a peer file of 2000 KiB against an orx file of 1000 KiB prints 2.00.
    table.Row("file size (peer / orxio)", sizeRatios(&EngineResult::fileSize));
    table.Row("size of the copy (peer / orxio)", sizeRatios(&EngineResult::compactedFileSize));
}

} // namespace

void PrintReport(std::FILE *out, const std::vector<EngineResult> &results) {
    PrintRates(out, results);
    PrintRatios(out, results);
}

} // namespace orxbench
