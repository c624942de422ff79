/*
 * Builds the sample dictionary set on disk. Two INI texts are written byte for byte. Four format-1
 * keyed files are then created, each opened in an environment of its own, and filled with rows
 * and, for parts.dat, counted dictionary records. The steps stop at the first failure, and its
 * description is returned with the file's path in front.
 */
#include "sample_dictionary.h"

#include "format1/face.h"

#include <orxio/orxio.h>

#include <cstdio>

namespace orx::test {
namespace {

const char *const kSalesIni = "; The sales tables: customers here, orders' columns in order_columns.ini\r\n"
                              "[*Tables*]\r\n"
                              "CUSTOMERS=customers.dat\r\n"
                              "ORDERS=orders.dat;order_columns.ini\r\n"
                              "\r\n"
                              "[CUSTOMERS]\r\n"
                              "CUSTNO=NUMERIC LEN=6 KEY\r\n"
                              "NAME=STRING LEN=30\r\n"
                              "CITY=LEN=20\r\n"
                              "BALANCE=NUM LEN=10.2\r\n";

const char *const kOrderColumnsIni = "[ORDERS]\r\n"
                                     "ORDERNO=LEN=8\r\n"
                                     "CUSTNO=NUM FIXED LEN=6\r\n"
                                     "ORDERDATE=FIXED LEN=8\r\n"
                                     "AMOUNT=NUM FIXED LEN=9.2\r\n"
                                     "NOTE=FORMAT=\"Free text, as typed\" LEN=40\r\n";

// Closes the file even after a short write; true only when every byte was written and the close
// succeeded.
bool WriteText(const std::string &path, const std::string &text) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// One segment covering the whole key from offset 0, so the primary key is the key area itself.
f1::FilePlan KeyedPlan(int keyLength, int dataLength, int separator) {
    f1::FilePlan plan;
    plan.maxDataLength = dataLength;
    plan.primaryKeyLength = keyLength;
    plan.separator = separator;
    plan.segments.push_back({0, 0xFF, 0, keyLength, false, 0, 0});
    return plan;
}

struct Row {
    std::string key;
    std::string data;
};

// Rows are written in the order given, not in key order, and dictionary records only after all of
// them. The environment is freed even when the open failed.
std::string MakeKeyed(const std::string &path, const f1::FilePlan &plan, const std::vector<Row> &rows,
                      const std::vector<std::pair<int, std::vector<std::string>>> &dictionary = {}) {
    std::string problem = f1::CreateFormat1File(path, plan);
    if (!problem.empty())
        return path + ": " + problem;
    const ORK_ENV env = ORK_AllocEnv();
    const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    if (h <= 0)
        problem = path + ": does not open";
    for (size_t i = 0; problem.empty() && i < rows.size(); ++i)
        if (ORK_write(h, rows[i].data.data(), static_cast<int32_t>(rows[i].data.size()), rows[i].key.data(),
                      static_cast<int32_t>(rows[i].key.size())) < 0)
            problem = path + ": record " + rows[i].key + " not written";
    for (size_t i = 0; problem.empty() && i < dictionary.size(); ++i)
        if (!AddDictionaryRecord(h, dictionary[i].first, dictionary[i].second))
            problem = path + ": dictionary record not added";
    ORK_DeAllocEnv(env);
    return problem;
}

} // namespace

// Fifteen items in the order the header gives; the first is the three-byte column mark and the
// empty ones keep later items in their places.
std::vector<std::string> ColumnItems(const std::string &name, const std::string &type, const std::string &length,
                                     const std::string &format, const std::string &className,
                                     const std::string &flags) {
    return {std::string("\0\0\xB9", 3), name, "", type, length, "", format, "", "", "", "", "", "", className, flags};
}

// An item of 127 bytes or fewer takes one length byte. A 300-byte item takes 129 then 44, that is
// 128 + 300/256 and then 300 % 256.
bool AddDictionaryRecord(int h, int n, const std::vector<std::string> &items) {
    std::string record;
    for (const std::string &item : items) {
        if (item.size() > 127) {
            record += static_cast<char>(128 + item.size() / 256);
            record += static_cast<char>(item.size() % 256);
        } else {
            record += static_cast<char>(item.size());
        }
        record += item;
    }
    return ORK_dict_add(h, n, record.data(), static_cast<int32_t>(record.size())) == 0;
}

// Built once on the first call; the order is INI files, then the keyed files.
const std::vector<std::string> &SampleDictionaryFiles() {
    static const std::vector<std::string> files = {"sales.ini", "order_columns.ini", "customers.dat",
                                                   "orders.dat", "orvalle.ddf",      "parts.dat"};
    return files;
}

std::string WriteSampleDictionary(const std::string &directory) {
    const std::string dir = directory + "/";
    if (!WriteText(dir + "sales.ini", kSalesIni) || !WriteText(dir + "order_columns.ini", kOrderColumnsIni))
        return "the INI files cannot be written";
    // Customer data holds name, city and balance joined by the '|' separator given in the plan.
    std::string problem = MakeKeyed(dir + "customers.dat", KeyedPlan(6, 80, '|'),
                                    {{"000042", "Ada Lovelace|London|1234567"},
                                     {"000007", "Blaise Pascal|Clermont|-250"},
                                     {"000100", "Grace Hopper|New York|99"}});
    // Order data is fixed-width after the key: 6 characters of customer number, 8 for the date
    // column and 9 for the amount, then the note. This matches the FIXED LEN columns in
    // order_columns.ini.
    if (problem.empty())
        problem = MakeKeyed(dir + "orders.dat", KeyedPlan(8, 80, '|'),
                            {{"A0000001", "00004220261201000012550Ten reams, boxed"},
                             {"A0000002", "00000720261203000000099"},
                             {"A0000003", "00010020261205000250000Two, \"urgent\""}});
    // The dictionary file: a header record, a remark and a table.
    if (problem.empty())
        problem = MakeKeyed(dir + "orvalle.ddf", KeyedPlan(6, 200, '|'),
                            {{"000000", "sample dictionary"},
                             {"000001", "PARTS|parts.dat||Parts in stock|||Stock|PRT||||Kept by the stores"},
                             {"000002", "*a remark, not a table"}});
    // parts.dat describes itself: the key column before the first record,
    // data columns after it; a column of format X is not one a record holds.
    if (problem.empty())
        problem = MakeKeyed(dir + "parts.dat", KeyedPlan(5, 80, -1),
                            {{"P0001", "Hex bolt M6\x8A" "1250\x8A" "400"},
                             {"P0002", "Washer 6 mm\x8A" "15\x8A" "12000"},
                             {"P0003", "Wing nut\x8A" "310\x8A" "0"}},
                            {{0, {"parts"}},
                             {-1, ColumnItems("PARTNO", "S", "5", "F")},
                             {1, ColumnItems("DESCRIPTION", "S", "30", "D")},
                             {2, ColumnItems("PRICE", "N", "7.2", "D")},
                             {3, ColumnItems("REORDER", "S", "1", "X")},
                             {4, ColumnItems("QUANTITY", "N", "6", "D", "", "H")}});
    // Empty only when every file was made; otherwise the first failure's text, with the later
    // files not written.
    return problem;
}

} // namespace orx::test
