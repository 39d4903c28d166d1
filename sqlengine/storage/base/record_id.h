// The address of a stored row, and its 6-byte form.
//
// In a record buffer, a position block and a record map the address is 6
// packed little-endian bytes:
//   OFFSET  SIZE  FIELD
//   0       4     PageNo, signed (a memory table's row slot)
//   4       2     PageItemNo, signed
// In memory it is a plain struct; ReadRecordID and WriteRecordID move it
// to and from the packed form at any alignment.
#ifndef MIROL_SQLENGINE_STORAGE_RECORD_ID_H
#define MIROL_SQLENGINE_STORAGE_RECORD_ID_H

#include <cstdint>
#include <cstring>

struct TTesselRecordID {
  std::int32_t PageNo = 0;      // page, or row slot of a memory table
  std::int16_t PageItemNo = 0;  // item on the page

  friend bool operator==(const TTesselRecordID&, const TTesselRecordID&) = default;
};

inline constexpr std::int64_t kTesselRecordIDSize = 6;

// The order of row addresses among an index's entries of one key: page,
// then item, both signed.
inline int CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) {
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  if (a.PageItemNo != b.PageItemNo) return a.PageItemNo < b.PageItemNo ? -1 : 1;
  return 0;
}

inline TTesselRecordID ReadRecordID(const void* packed) {
  TTesselRecordID id;
  const auto* bytes = static_cast<const std::uint8_t*>(packed);
  std::memcpy(&id.PageNo, bytes, 4);
  std::memcpy(&id.PageItemNo, bytes + 4, 2);
  return id;
}

inline void WriteRecordID(void* packed, const TTesselRecordID& id) {
  auto* bytes = static_cast<std::uint8_t*>(packed);
  std::memcpy(bytes, &id.PageNo, 4);
  std::memcpy(bytes + 4, &id.PageItemNo, 2);
}

#endif  // MIROL_SQLENGINE_STORAGE_RECORD_ID_H
