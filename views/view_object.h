// One open view: its definition, the source file it reads through the
// public API, and the conditions the library handed over.
#pragma once

#include "definitions.h"

#include <orxio/orxio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace views {

// What the open's command texts set, kept by each object made after them.
struct Session {
    std::vector<std::string> folders; // "prefix"
    bool fastRead = false;            // 'XI': the source is read with fast sequential reads
    bool trimColumns = false;         // 'IZ'=1: trailing spaces of each column are cut
    bool fillBlocks = true;           // 'XF'=1: a block holds as many records as fit; 0: one each
    std::string company, user;
};

class ViewObject {
  public:
    explicit ViewObject(const Session &session) : session_(session) {}
    ~ViewObject();
    ViewObject(const ViewObject &) = delete;
    ViewObject &operator=(const ViewObject &) = delete;

    // Finds the view's definition, checks the company and user, opens the
    // source. False with a reason.
    bool Open(const std::string &name, std::string &reason);
    // The next records in a record block of about size bytes; false when
    // the source cannot be read.
    bool ReadBlock(int32_t size, std::string &block);
    // Positions at the first source record whose key is at or after key;
    // the record when its key is equal (else empty).
    std::string ReadFirst(const std::string &key);
    std::string CurrentKey();
    // The column's description in the embedded-dictionary form; empty past
    // the last column.
    std::string DictionaryEntry(int32_t number) const;
    bool Restrict(int32_t column, int32_t op, const std::string &value);
    void ClearRestrict() { restrictions_.clear(); }

  private:
    // The view's record made of the current source record; false when a
    // fixed filter or a restriction rejects it.
    bool MakeRecord(const std::string &source, std::string &record) const;
    bool ReadSource(int32_t mode, std::string &source);

    Session session_;
    ViewDefinition definition_;
    ORK_HANDLE source_ = 0;
    int32_t keyArea_ = 0;
    uint8_t separator_ = 0x8A;
    bool ended_ = false;
    std::vector<Condition> restrictions_; // on the view's columns, numbered from 1
};

} // namespace views
