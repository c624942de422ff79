// Reading a column definition text into a column entry.
#include "column_definition.h"

#include <cctype>
#include <climits>
#include <vector>

namespace orx::catalog {
namespace {

// In the order in which words are matched against them.
const char *const kKeywords[] = {
    "NUMERIC",  "STRING",  "UNSIGNEDBINARY", "UNI",     "QUILL*YEAR", "BNR",       "LOGICAL", "BINARY",
    "I86",      "FORMAT",  "FIXED",          "NOSTRIP", "SUBSTRING",  "VARIABLE",  "PADDED",  "SIGNED",
    "DECIMAL",  "DELIMITED", "SEPARATOR",    "HIDE",    "NOSHOW",     "MUSTBE",    "CLASS",   "KEY",
    "LENGTH",   "*RECTYPE", "RECTYPE",       "FIELD",   "OFFSET",     "SAMEAS",
};

// One item of a definition: the word before any operator, the operator that ends the word, and the
// text after it up to the next space or comma outside quotes.
struct Item {
    std::string word;  // upper case
    char op = 0;       // '<', '=' or '>', or 0 without a value
    std::string value; // upper case outside double quotes
};

bool IsItemEnd(char c) { return c == ' ' || c == ','; }
bool IsOperator(char c) { return c == '<' || c == '=' || c == '>'; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Splits text into items, skipping runs of spaces and commas. After an operator the value runs to
// the next space or comma outside double quotes, so mustbe="a b",key gives MUSTBE, '=', a b, then
// KEY with no value; operators inside a value stay in it.
std::vector<Item> SplitItems(const std::string &text) {
    std::vector<Item> items;
    size_t i = 0;
    while (i < text.size()) {
        if (IsItemEnd(text[i])) {
            ++i;
            continue;
        }
        Item item;
        while (i < text.size() && !IsItemEnd(text[i]) && !IsOperator(text[i]))
            item.word += Upper(text[i++]);
        if (i < text.size() && IsOperator(text[i])) {
            item.op = text[i++];
            bool quoted = false;
            while (i < text.size()) {
                const char c = text[i];
                if (c == '"') {
                    // Inside quotes a doubled quote stands for one literal quote; outside quotes a
                    // pair just opens and closes an empty quoted run.
                    if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                        item.value += '"';
                        i += 2;
                        continue;
                    }
                    quoted = !quoted;
                    ++i;
                    continue;
                }
                if (!quoted && IsItemEnd(c))
                    break;
                item.value += quoted ? c : Upper(c);
                ++i;
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Sets the column fields for one item's keyword; later items overwrite earlier ones, so the last
// type or format word wins, and unmatched words are dropped.
void ApplyItem(const Item &item, ColumnEntry &column) {
    const char *keyword = MatchKeyword(item.word);
    if (!keyword)
        return;
    const std::string k = keyword;
    const std::string &v = item.value;
    if (k == "NUMERIC") {
        column.type = 'N';
    } else if (k == "STRING") {
        column.type = 'S';
    } else if (k == "UNSIGNEDBINARY") {
        column.type = 'U';
        column.format = 'F';
    } else if (k == "UNI") {
        column.type = 'N';
        column.format = 'I';
    } else if (k == "QUILL*YEAR") {
        column.type = 'R';
    } else if (k == "BNR") {
        column.type = 'B';
    } else if (k == "LOGICAL") {
        column.type = 'L';
    } else if (k == "BINARY") {
        column.format = 'B';
    } else if (k == "I86") {
        column.format = '8';
    } else if (k == "FORMAT") {
        CopyCut(column.formatMask, v);
    } else if (k == "FIXED") {
        column.format = 'F';
    } else if (k == "NOSTRIP") {
        column.format = 'P';
    } else if (k == "SUBSTRING") {
        column.format = 'S';
    } else if (k == "VARIABLE") {
        column.format = 'D';
    } else if (k == "PADDED") {
        column.format = 'L';
    } else if (k == "SIGNED") {
        column.format = 'G';
    } else if (k == "DECIMAL") {
        column.format = 'C';
    } else if (k == "DELIMITED") {
        column.format = 'Z';
    } else if (k == "SEPARATOR") {
        column.separator = ReadNumber(v);
    } else if (k == "HIDE") {
        column.flags |= kColumnHide;
    } else if (k == "NOSHOW") {
        column.flags |= kColumnNoShow;
    } else if (k == "MUSTBE") {
        CopyCut(column.mustBe, v);
        column.compare = item.op;
    } else if (k == "CLASS") {
        CopyCut(column.className, v);
        // A class of five to eight characters starting RIGHT also right-aligns the column: bare
        // RIGHT pads with a space, otherwise the digits after it give the pad, so RIGHT48 gives 48
        // and RIGHTX gives 0.
        if (v.size() >= 5 && v.size() <= 8 && v.compare(0, 5, "RIGHT") == 0) {
            column.flags |= kColumnRight;
            column.pad = v.size() == 5 ? ' ' : ReadNumber(v.substr(5));
        }
    } else if (k == "LENGTH") {
        ReadLength(v, column.length, column.decimals);
    } else if (k == "*RECTYPE") {
        column.flags |= kColumnStarRectype;
    } else if (k == "RECTYPE") {
        CopyCut(column.recType, v);
        column.flags |= kColumnRectype;
    } else if (k == "FIELD") {
        column.field = ReadNumber(v);
        // FIELD zeroes the offset, so an OFFSET written before FIELD is lost while namesOffset
        // stays set; OFFSET after FIELD keeps its value.
        column.offset = 0;
        column.namesField = true;
    } else if (k == "OFFSET") {
        column.offset = ReadNumber(v);
        column.namesOffset = true;
    } else if (k == "SAMEAS") {
        CopyCut(column.sameAs, v);
    } // KEY: nothing
}

} // namespace

int32_t ReadNumber(const std::string &text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Digits stop adding once the value passes INT32_MAX / 10; the last accepted digit can
        // still overshoot, which the 64-bit value holds and the final clamp catches: "2147483649"
        // gives 2147483647.
        if (value <= INT32_MAX / 10)
            value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

void ReadLength(const std::string &text, int32_t &length, int32_t &decimals) {
    length = ReadNumber(text);
    // Decimals follow only a point directly after the leading digits: "12.3" gives 12 and 3, "12"
    // and "12,3" give decimals 0, ".5" gives length 0 and decimals 5.
    const size_t point = text.find_first_not_of("0123456789");
    decimals = point != std::string::npos && text[point] == '.' ? ReadNumber(text.substr(point + 1)) : 0;
}

const char *MatchKeyword(const std::string &word) {
    if (word.size() < 3)
        return nullptr;
    // Comparing at most four characters, with the whole keyword on its side, lets prefixes match:
    // FIEL finds FIELD and SUB finds SUBSTRING, but a word of four or more never matches a
    // three-letter keyword, so UNIT matches nothing and KEYS is ignored. The first keyword in
    // table order wins.
    const size_t compared = word.size() < 4 ? word.size() : 4;
    for (const char *keyword : kKeywords)
        if (std::string(keyword).compare(0, compared, word, 0, compared) == 0)
            return keyword;
    return nullptr;
}

void ApplyColumnDefinition(const std::string &text, ColumnEntry &column) {
    for (const Item &item : SplitItems(text))
        ApplyItem(item, column);
}

} // namespace orx::catalog
