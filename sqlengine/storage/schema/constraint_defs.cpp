// Copying and stream forms of the constraint definitions. The numbers passed
// with each stream field are its native error codes, as the layout tables in
// constraint_defs.h list them.
#include "sqlengine/storage/schema/constraint_defs.h"

#include <algorithm>
#include <cassert>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/schema/def_stream_io.h"

namespace {

// The most characters a name stored with a one-byte k (= length + 1) holds.
constexpr std::size_t kMaxOneByteKName = 254;
// The largest k of a name stored with a 4-byte k: a short string and its
// length byte.
constexpr std::int32_t kMaxShortStringBytes = 256;
// Names are short strings; longer ones are written cut to this length.
constexpr std::int32_t kMaxShortStringLength = 255;
// The fewest bytes one stored key column takes: its field ID and its length.
constexpr std::int64_t kMinConstraintColumnBytes = 8;

// The codes of one name stored with k in front: k's write and read codes,
// then the name's.
struct TNameCodes {
  // The write codes stand first and the read codes last, so code that only reads passes {} for the
  // first two and code that only writes passes {} for the last two, as the UNIQUE methods below
  // do.
  TTesselError write_k;
  TTesselError write_name;
  TTesselError read_k;
  TTesselError read_name;
};

// k bytes: the length byte, then the characters.
std::string KNameBytes(std::string_view name) {
  // One byte holds the length, so callers cut the name to 255 characters or fewer first. "ID"
  // becomes the three bytes 2, 'I', 'D', and an empty name becomes the single byte 0.
  std::string bytes(1, static_cast<char>(name.size()));
  bytes.append(name);
  return bytes;
}

// The name inside k bytes read back: as long as its length byte says, but
// never past the bytes read.
std::string NameOfKBytes(const std::string& bytes) {
  // With k = 0 there is not even a length byte to look at, and the name counts as empty.
  if (bytes.empty()) return std::string();
  // Going through an unsigned byte matters where char is signed: a length of 200 would otherwise
  // turn negative and then into a huge size_t.
  const std::size_t length = static_cast<std::uint8_t>(bytes[0]);
  // With k = 3 and a length byte of 9, min(9, 2) keeps the two characters that were read. A length
  // byte smaller than k - 1 drops the tail, but all k bytes have left the stream, so the next
  // field still starts in the right place.
  return bytes.substr(1, std::min(length, bytes.size() - 1));
}

void WriteOneByteKName(TStream& stream, const std::string& name, const TNameCodes& codes) {
  // 254 characters give k = 255, the largest value the one-byte k can hold.
  const std::string bytes = KNameBytes(std::string_view(name).substr(0, kMaxOneByteKName));
  WriteDefField(stream, static_cast<std::uint8_t>(bytes.size()), codes.write_k);
  SaveDataToStream(bytes.data(), static_cast<std::int64_t>(bytes.size()), stream, codes.write_name);
}

std::string ReadOneByteKName(TStream& stream, const TNameCodes& codes) {
  const auto k = ReadDefField<std::uint8_t>(stream, codes.read_k);
  std::string bytes(k, '\0');
  // A one-byte k is at most 255, so the buffer needs no range check before it is allocated, unlike
  // the 4-byte forms below.
  if (k > 0) LoadDataFromStream(bytes.data(), k, stream, codes.read_name);
  return NameOfKBytes(bytes);
}

void WriteFourByteKName(TStream& stream, const std::string& name, const TNameCodes& codes) {
  // Here the full 255 characters fit: k is then 256, which is just the largest value
  // ReadFourByteKName accepts. The two limits have to change together.
  const std::string bytes = KNameBytes(std::string_view(name).substr(0, kMaxShortStringLength));
  WriteDefField(stream, static_cast<std::int32_t>(bytes.size()), codes.write_k);
  SaveDataToStream(bytes.data(), static_cast<std::int64_t>(bytes.size()), stream, codes.write_name);
}

std::string ReadFourByteKName(TStream& stream, const TNameCodes& codes) {
  const auto k = ReadDefField<std::int32_t>(stream, codes.read_k);
  // The length -1 makes the check fail as a short read of the name. It has to come before the
  // buffer is built, because a negative k cast to size_t would ask for an enormous string.
  if (k < 0 || k > kMaxShortStringBytes) CheckStreamHolds(stream, -1, codes.read_name);
  std::string bytes(static_cast<std::size_t>(k), '\0');
  if (k > 0) LoadDataFromStream(bytes.data(), k, stream, codes.read_name);
  return NameOfKBytes(bytes);
}

// m characters with m in 4 bytes in front.
void WriteCountedName(TStream& stream, const std::string& full_name, const TTesselError& length_code,
                      const TTesselError& name_code) {
  // The view points into full_name and copies nothing; the cut keeps the length within what
  // ReadCountedName accepts.
  const std::string_view name = std::string_view(full_name).substr(0, kMaxShortStringLength);
  WriteDefField(stream, static_cast<std::int32_t>(name.size()), length_code);
  // An empty name is stored as its 4-byte zero length alone, and the reader likewise skips the
  // character read for length 0.
  if (!name.empty()) SaveDataToStream(name.data(), static_cast<std::int64_t>(name.size()), stream, name_code);
}

std::string ReadCountedName(TStream& stream, const TTesselError& length_code, const TTesselError& name_code) {
  const auto length = ReadDefField<std::int32_t>(stream, length_code);
  // The limit is 255 here and not 256, since this form counts characters only and has no length
  // byte.
  if (length < 0 || length > kMaxShortStringLength) CheckStreamHolds(stream, -1, name_code);
  std::string name(static_cast<std::size_t>(length), '\0');
  if (length > 0) LoadDataFromStream(name.data(), length, stream, name_code);
  return name;
}

// A column count read from the stream, checked against the bytes left.
std::int32_t ReadColumnCount(TStream& stream, const TTesselError& code) {
  const auto count = ReadDefField<std::int32_t>(stream, code);
  // The constant is 64 bits wide, so the product cannot overflow even for the largest count. A
  // count of 10 asks for at least 80 bytes. This is a lower bound that stops a damaged count from
  // causing a huge resize; the column reads can still run short later.
  CheckStreamHolds(stream, count < 0 ? -1 : count * kMinConstraintColumnBytes, code);
  return count;
}

}  // namespace

// ---- TTesselConstraintDef -------------------------------------------------------

void TTesselConstraintDef::Assign(const TTesselMetaObjectDef& source) {
  TTesselMetaObjectDef::Assign(source);
  const auto* constraint = dynamic_cast<const TTesselConstraintDef*>(&source);
  assert(constraint != nullptr);
  // The kind is copied along with the base fields, so a UNIQUE definition that is assigned a
  // PRIMARY KEY one reports ckPrimaryKey afterwards.
  if (constraint != nullptr) kind_ = constraint->kind_;
}

// The names are copied without another cut to kMaxNameLength, because the source's setters already
// applied it.
void TTesselConstraintDef::AssignPairs(const TTesselConstraintDef& source) {
  table_name_ = source.table_name_;
  table_id_ = source.table_id_;
  partner_name_ = source.partner_name_;
  partner_id_ = source.partner_id_;
  target_name_ = source.target_name_;
  target_id_ = source.target_id_;
}

// ---- NOT NULL and CHECK -------------------------------------------------------------

namespace {

// NOT NULL and CHECK store the three pairs in the same shape and differ only in these codes, which
// lets one save and one load function serve both.
struct TPairCodes {
  TTesselError table_id_write, table_id_read;
  TTesselError partner_id_write, partner_id_read;
  TTesselError target_id_write, target_id_read;
  TNameCodes table, partner, target;
};

// The initialisers are matched by position and all have the same type, so a swapped pair would
// still compile. Each ID lists write before read; each name lists write k, write name, read k,
// read name.
constexpr TPairCodes kNotNullCodes = {kWriteNotNullTableId10240,
                                      kReadNotNullTableId10249,
                                      kWriteNotNullPartnerId10241,
                                      kReadNotNullPartnerId10250,
                                      kWriteNotNullTargetId10242,
                                      kReadNotNullTargetId10251,
                                      {kWriteNotNullTableNameLength10243, kWriteNotNullTableName10244,
                                       kReadNotNullTableNameLength10252, kReadNotNullTableName10253},
                                      {kWriteNotNullPartnerNameLength10245, kWriteNotNullPartnerName10246,
                                       kReadNotNullPartnerNameLength10254, kReadNotNullPartnerName10255},
                                      {kWriteNotNullTargetNameLength10247, kWriteNotNullTargetName10248,
                                       kReadNotNullTargetNameLength10256, kReadNotNullTargetName10257}};
// The order follows TPairCodes and not the numbers: the name codes start at 10221, below the ID
// codes, yet come last here.
constexpr TPairCodes kCheckCodes = {kWriteCheckTableId10227,
                                    kReadCheckTableId10230,
                                    kWriteCheckPartnerId10228,
                                    kReadCheckPartnerId10231,
                                    kWriteCheckTargetId10229,
                                    kReadCheckTargetId10232,
                                    {kWriteCheckTableNameLength10221, kWriteCheckTableName10222,
                                     kReadCheckTableNameLength10233, kReadCheckTableName10234},
                                    {kWriteCheckPartnerNameLength10223, kWriteCheckPartnerName10224,
                                     kReadCheckPartnerNameLength10235, kReadCheckPartnerName10236},
                                    {kWriteCheckTargetNameLength10225, kWriteCheckTargetName10226,
                                     kReadCheckTargetNameLength10237, kReadCheckTargetName10238}};

// All three IDs come before the first name, and LoadColumnPairs must read in the same order. With
// two empty names and the target "Age" this writes 12 + 2 + 2 + 5 = 21 bytes.
void SaveColumnPairs(TStream& stream, const TTesselConstraintDef& constraint, const TPairCodes& codes) {
  WriteDefField(stream, constraint.TableID(), codes.table_id_write);
  WriteDefField(stream, constraint.PartnerID(), codes.partner_id_write);
  WriteDefField(stream, constraint.TargetID(), codes.target_id_write);
  WriteOneByteKName(stream, constraint.TableName(), codes.table);
  WriteOneByteKName(stream, constraint.PartnerName(), codes.partner);
  WriteOneByteKName(stream, constraint.TargetName(), codes.target);
}

// Values go in through the setters, so a loaded name is also cut to kMaxNameLength.
void LoadColumnPairs(TStream& stream, TTesselConstraintDef& constraint, const TPairCodes& codes) {
  constraint.SetTableID(ReadDefField<std::int32_t>(stream, codes.table_id_read));
  constraint.SetPartnerID(ReadDefField<std::int32_t>(stream, codes.partner_id_read));
  constraint.SetTargetID(ReadDefField<std::int32_t>(stream, codes.target_id_read));
  constraint.SetTableName(ReadOneByteKName(stream, codes.table));
  constraint.SetPartnerName(ReadOneByteKName(stream, codes.partner));
  constraint.SetTargetName(ReadOneByteKName(stream, codes.target));
}

}  // namespace

void TTesselConstraintDefNotNull::Assign(const TTesselMetaObjectDef& source) {
  TTesselConstraintDef::Assign(source);
  const auto* not_null = dynamic_cast<const TTesselConstraintDefNotNull*>(&source);
  assert(not_null != nullptr);
  // With asserts disabled, a source of another class leaves the pairs as they were, although the
  // base fields and the kind have been copied by then.
  if (not_null != nullptr) AssignPairs(*not_null);
}

void TTesselConstraintDefNotNull::LoadFromStream(TStream& stream) {
  // The kind byte is already consumed: TTesselConstraintDefs::LoadFromStream reads it to choose
  // the class. What follows is the base part, then this class's fields.
  TTesselMetaObjectDef::LoadFromStream(stream);
  LoadColumnPairs(stream, *this, kNotNullCodes);
}

void TTesselConstraintDefNotNull::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDef::SaveToStream(stream);
  SaveColumnPairs(stream, *this, kNotNullCodes);
}

void TTesselConstraintDefCheck::Assign(const TTesselMetaObjectDef& source) {
  TTesselConstraintDef::Assign(source);
  const auto* check = dynamic_cast<const TTesselConstraintDefCheck*>(&source);
  assert(check != nullptr);
  if (check == nullptr) return;
  AssignPairs(*check);
  // Passing true gives this definition bounds with data of their own, so a later change to the
  // source's bounds does not reach them.
  min_value_.Assign(check->min_value_, true);
  max_value_.Assign(check->max_value_, true);
}

void TTesselConstraintDefCheck::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDef::LoadFromStream(stream);
  LoadColumnPairs(stream, *this, kCheckCodes);
  // The bounds follow the pairs directly, minimum first. Both use the same value form, so a
  // swapped order would load without an error and exchange the limits.
  min_value_.LoadFromStream(stream);
  max_value_.LoadFromStream(stream);
}

void TTesselConstraintDefCheck::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDef::SaveToStream(stream);
  SaveColumnPairs(stream, *this, kCheckCodes);
  min_value_.SaveToStream(stream);
  max_value_.SaveToStream(stream);
}

// ---- UNIQUE and PRIMARY KEY -------------------------------------------------------

void TTesselConstraintDefUnique::Assign(const TTesselMetaObjectDef& source) {
  TTesselConstraintDef::Assign(source);
  const auto* unique = dynamic_cast<const TTesselConstraintDefUnique*>(&source);
  assert(unique != nullptr);
  if (unique == nullptr) return;
  // The old key columns are replaced as a whole, names included, and their order is kept because
  // it is the index's column order.
  columns_ = unique->columns_;
  AssignPairs(*unique);
}

// PRIMARY KEY inherits this method and SaveToStream unchanged. The two bodies look alike in the
// stream, and only the kind byte written by the list tells them apart.
void TTesselConstraintDefUnique::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDef::LoadFromStream(stream);
  SetTableID(ReadDefField<std::int32_t>(stream, kReadKeyTableId30303));
  SetPartnerID(ReadDefField<std::int32_t>(stream, kReadKeyPartnerId30304));
  SetTargetID(ReadDefField<std::int32_t>(stream, kReadKeyTargetId30317));
  SetTableName(ReadFourByteKName(stream, {{}, {}, kReadKeyTableNameLength30305, kReadKeyTableName30306}));
  SetPartnerName(ReadFourByteKName(stream, {{}, {}, kReadKeyPartnerNameLength30307, kReadKeyPartnerName30308}));
  SetTargetName(ReadFourByteKName(stream, {{}, {}, kReadKeyTargetNameLength30396, kReadKeyTargetName30398}));
  // ReadColumnCount has refused a negative count by now, so the cast cannot wrap. Columns from an
  // earlier load are overwritten or cut off.
  columns_.resize(static_cast<std::size_t>(ReadColumnCount(stream, kReadKeyColumnCount30309)));
  for (TTesselConstraintColumn& column : columns_) {
    column.FieldID = ReadDefField<std::int32_t>(stream, kReadKeyFieldId30310);
    // The field name is set directly and not through a setter; its limit of 255 characters comes
    // from the reader.
    column.FieldName = ReadFourByteKName(stream, {{}, {}, kReadKeyFieldNameLength30311, kReadKeyFieldName30312});
  }
}

void TTesselConstraintDefUnique::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDef::SaveToStream(stream);
  // For one column "ID", an index "PK" and two empty names, the part after the base fields takes
  // 12 + 5 + 5 + 7 + 4 + 11 = 44 bytes.
  WriteDefField(stream, TableID(), kWriteKeyTableId30313);
  WriteDefField(stream, PartnerID(), kWriteKeyPartnerId30314);
  // A number alone does not identify a field here: 30318 is also the write code of the partner
  // name, and 30317 is both the write code of its length and the read code of the target ID.
  WriteDefField(stream, TargetID(), kWriteKeyTargetId30318);
  WriteFourByteKName(stream, TableName(), {kWriteKeyTableNameLength30315, kWriteKeyTableName30316, {}, {}});
  WriteFourByteKName(stream, PartnerName(), {kWriteKeyPartnerNameLength30317, kWriteKeyPartnerName30318, {}, {}});
  WriteFourByteKName(stream, TargetName(), {kWriteKeyTargetNameLength30400, kWriteKeyTargetName30401, {}, {}});
  WriteDefField(stream, static_cast<std::int32_t>(columns_.size()), kWriteKeyColumnCount30394);
  for (const TTesselConstraintColumn& column : columns_) {
    WriteDefField(stream, column.FieldID, kWriteKeyFieldId30395);
    WriteFourByteKName(stream, column.FieldName, {kWriteKeyFieldNameLength30397, kWriteKeyFieldName30399, {}, {}});
  }
}

// ---- FOREIGN KEY and its action ------------------------------------------------------

void TTesselConstraintDefForeignKeyAction::Assign(const TTesselMetaObjectDef& source) {
  TTesselConstraintDef::Assign(source);
  const auto* action = dynamic_cast<const TTesselConstraintDefForeignKeyAction*>(&source);
  assert(action != nullptr);
  if (action == nullptr) return;
  columns_ = action->columns_;
  // The pairs are copied one at a time instead of through AssignPairs, so this definition's target
  // pair keeps its values. FOREIGN KEY inherits this behaviour.
  SetTableName(action->TableName());
  SetTableID(action->TableID());
  SetPartnerName(action->PartnerName());
  SetPartnerID(action->PartnerID());
  on_delete_ = action->on_delete_;
  on_update_ = action->on_update_;
  match_type_ = action->match_type_;
}

void TTesselConstraintDefForeignKeyAction::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDef::LoadFromStream(stream);
  // In this form each name comes before its ID, the reverse of the other constraints, and has no
  // length byte: "Orders" takes 4 + 6 = 10 bytes here and 11 in the UNIQUE form.
  SetTableName(ReadCountedName(stream, kReadActionTableNameLength11398, kReadActionTableName11399));
  SetTableID(ReadDefField<std::int32_t>(stream, kReadActionTableId11400));
  SetPartnerName(ReadCountedName(stream, kReadActionPartnerNameLength11439, kReadActionPartnerName11440));
  SetPartnerID(ReadDefField<std::int32_t>(stream, kReadActionPartnerId11441));
  on_delete_ = ReadDefField<std::uint8_t>(stream, kReadActionOnDelete11402);
  on_update_ = ReadDefField<std::uint8_t>(stream, kReadActionOnUpdate11403);
  // The match type is read after both actions although its code, 11401, is lower than theirs; the
  // stream order is what counts.
  match_type_ = ReadDefField<std::uint8_t>(stream, kReadActionMatchType11401);
  // The 8-byte minimum is exact for this form: a column with an empty name is a 4-byte ID and a
  // 4-byte zero length.
  columns_.resize(static_cast<std::size_t>(ReadColumnCount(stream, kReadActionColumnCount11404)));
  for (TTesselConstraintColumn& column : columns_) {
    column.FieldID = ReadDefField<std::int32_t>(stream, kReadActionFieldId11405);
    column.FieldName = ReadCountedName(stream, kReadActionFieldNameLength11406, kReadActionFieldName11407);
  }
}

void TTesselConstraintDefForeignKeyAction::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDef::SaveToStream(stream);
  WriteCountedName(stream, TableName(), kWriteActionTableNameLength11408, kWriteActionTableName11409);
  WriteDefField(stream, TableID(), kWriteActionTableId11410);
  WriteCountedName(stream, PartnerName(), kWriteActionPartnerNameLength11436, kWriteActionPartnerName11437);
  WriteDefField(stream, PartnerID(), kWriteActionPartnerId11438);
  WriteDefField(stream, on_delete_, kWriteActionOnDelete11412);
  WriteDefField(stream, on_update_, kWriteActionOnUpdate11413);
  WriteDefField(stream, match_type_, kWriteActionMatchType11411);
  // The count has to precede the columns, since the reader sizes its vector from it and nothing
  // marks the end of the list.
  WriteDefField(stream, static_cast<std::int32_t>(columns_.size()), kWriteActionColumnCount11414);
  for (const TTesselConstraintColumn& column : columns_) {
    WriteDefField(stream, column.FieldID, kWriteActionFieldId11415);
    WriteCountedName(stream, column.FieldName, kWriteActionFieldNameLength11416, kWriteActionFieldName11417);
  }
}
