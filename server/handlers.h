// The request handlers of one connection: each reads its request's fields
// with the codec, makes its library call on the connection's own numbers and
// writes the reply. Numbers of other connections get -1.
#pragma once

#include "dispatch.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orx::server {

constexpr int32_t kRefused = -1;
constexpr int32_t kLengthInvalid = 7;
constexpr int32_t kNotOurs = 2; // the error of a number that names nothing of this client's
constexpr int32_t kFileDoesNotExist = 33; // and of a name outside what the server serves
// Grant bits that let a client write.
constexpr int32_t kWritableRights = security::kDictionaryWritable | security::kIniWritable;

class Handlers {
  public:
    Handlers(wire::FrameReader &in, wire::FrameWriter &out, Session &session)
        : in_(in), out_(out), session_(session) {}

    // Environments, handles, positions, transactions, modes: numbers alone.
    void Numbers(wire::Opcode opcode);
    void Dictionary();
    void Read();
    void GetKey();
    void Seek();
    void KeyedBytes(wire::Opcode opcode); // remove, add dictionary data
    void Write();
    void SetEnvMode();
    void Open();
    void RawReadMode();
    void KeyAdjust();
    void Identify();
    void Echo(const uint8_t *payload, size_t length);
    void Unknown(wire::Opcode opcode);

    // Reads that move records in the block encoding.
    void PutRestrictInfo();
    void RestrictedRead(wire::Opcode opcode); // 33, and 62 in bulk
    void ReadFirst();
    void ReadDirect();
    void LoadFile();

    // Files of the server's own folders: profile strings, directory
    // searches, file status.
    void ProfileString();
    void FindFirst();
    void FindNext();
    void FindClose();
    void FileMode();

    // The catalog: descriptions of a file and its keys, tables and columns.
    void DescribeFile();
    void DescribeIndex();
    void CatalogList(wire::Opcode opcode); // 55, 56
    void Fetch(wire::Opcode opcode);       // 57, 58

  private:
    void Result(int32_t value) { out_.Int32(value); }
    bool OwnHandle(int32_t handle) const { return session_.objects.OwnsHandle(handle); }
    bool OwnEnvironment(int32_t env) const { return session_.objects.OwnsEnvironment(env); }
    // Whether the connection may reach this file name at all: inside the
    // data roots, and identified first when grants are enforced.
    bool MayReach(const std::string &name) const;
    // Whether a column request may read its dictionary and open the table's
    // file, which the dictionary or the request names.
    bool MayListColumns(ORK_CATALOG area, const std::array<std::string, 4> &texts) const;
    int32_t Query(int32_t number, int32_t query);
    void BulkRead(const wire::RestrictedReadRequest &request);
    // The result, record and key of a restricted read, as 33 and 42 reply.
    void ReplyRestricted(int32_t result, int32_t size, const std::vector<uint8_t> &record,
                         const std::vector<uint8_t> &key, int32_t keyLength);

    wire::FrameReader &in_;
    wire::FrameWriter &out_;
    Session &session_;
};

// Buffers of the size a client asks for, at least one byte so that the
// library always gets an address.
inline std::vector<uint8_t> Buffer(int32_t size) { return std::vector<uint8_t>(size > 0 ? size_t(size) + 1 : 1); }

// The bytes of a field for the library: never a null address, even for no
// bytes, since the library copies them with their length.
inline const void *BytesOf(const wire::Bytes &bytes) {
    static const uint8_t none = 0;
    return bytes.empty() ? &none : bytes.data();
}

} // namespace orx::server
