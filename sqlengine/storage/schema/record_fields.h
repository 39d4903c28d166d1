// Reading and writing one field of a record buffer with its null bit. Every
// field access of the engine goes through these two routines.
//
// A record buffer holds the null bits (bit N mod 8 of byte N div 8 for field
// N, 1 = null) and each field's data at its DataOffset (def_lists.h). Stored
// forms in a field's area:
//   Char, Varchar          the characters, then one zero byte
//   WideChar, WideVarchar  UTF-16 units, then a 16-bit zero
//   BLOB types             a reference to the BLOB data, handled only by the
//                          BLOB operations
//   every other type       the value's bytes, exactly DataSize
// An empty text is stored as null.
//
// Errors (ETesselException): 10000 / 10004 "Invalid field number - FieldNo =
// %d, FieldCount = %d" for a field number outside the definitions, checked
// before anything of the buffer is touched.
//
// Thread safety: none; callers hold the table's lock.
#ifndef MIROL_SQLENGINE_STORAGE_RECORD_FIELDS_H
#define MIROL_SQLENGINE_STORAGE_RECORD_FIELDS_H

#include <cstdint>

#include "sqlengine/storage/schema/def_lists.h"

// False when the field is null. True otherwise; then, when `destination` is
// given: nothing for a BLOB field; for a wide-text field the address of its
// data inside the record is stored at `destination` (a `const void*`
// variable, no copy); for an ANSI text field its characters and one zero
// byte are copied there (at most DataSize bytes); for any other field its
// DataSize bytes.
bool ReadFieldFromRecord(std::int32_t field_no, const TTesselFieldDefs& field_defs, void* destination,
                         const std::uint8_t* record);

// Without `source` the field's null bit is set. Otherwise the null bit is
// cleared and the value written: an ANSI text field takes the terminated
// text at `source`; a wide-text field takes the terminated UTF-16 text whose
// address is stored at `source` (a `const void*` variable); a text is cut to
// the field's DataSize less its terminator, and an empty one sets the null
// bit again; any other field takes DataSize bytes from `source`.
void WriteFieldToRecord(std::int32_t field_no, const TTesselFieldDefs& field_defs, const void* source,
                        std::uint8_t* record);

#endif  // MIROL_SQLENGINE_STORAGE_RECORD_FIELDS_H
