// The sample dictionary set: an INI dictionary of two tables (one with its
// column section in a second INI file), a dictionary file "orvalle.ddf" and
// a keyed file with its own dictionary records, with the keyed files they
// describe. The tests make it in their own folders; samples/dictionary holds
// a copy made by make_sample_dictionary for the README and the demo.
#pragma once

#include <string>
#include <vector>

namespace orx::test {

// Writes the set into directory (which must exist). Returns an empty
// string, or what failed.
std::string WriteSampleDictionary(const std::string &directory);

// The names of the files of the set.
const std::vector<std::string> &SampleDictionaryFiles();

// Adds a dictionary record of counted items to the keyed file open on h at
// index n: each item is preceded by its length (two bytes from 128 on).
bool AddDictionaryRecord(int h, int n, const std::vector<std::string> &items);

// The items of a column record: the column mark, then name, -, type, length,
// the text of 11, format, six empty items, class, flags.
std::vector<std::string> ColumnItems(const std::string &name, const std::string &type, const std::string &length,
                                     const std::string &format, const std::string &className = "",
                                     const std::string &flags = "");

} // namespace orx::test
