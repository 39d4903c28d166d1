// Named parameter values and their stream form (layout in sql_params.h).
#include "sqlengine/sql/lexer/sql_params.h"

#include <cstring>

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/stream_io.h"

// Reads and writes a parameter as its name followed by the inherited value, and keeps the list
// that owns the parameters. Loading mirrors saving field by field, so both must change together.
// The new name is stored last, so an exception while reading leaves the old one in place.
void TTesselSQLParam::LoadFromStream(TStream& stream) {
  std::int32_t length = 0;
  LoadDataFromStream(&length, sizeof(length), stream, kParamNameLengthRead11190);
  // The length comes from a stream: never trust it beyond what the stream holds.
  if (length < 0 || length > stream.Size() - stream.Position()) {
    // A length of 10 with 4 bytes left ends here, before a buffer is made for the name.
    const std::int64_t position = stream.Position();
    throw ETesselException(kParamNameRead11191, {position, stream.Size(), length, 0});
  }
  std::string name(static_cast<std::size_t>(length), '\0');
  if (length > 0) LoadDataFromStream(name.data(), length, stream, kParamNameRead11191);
  TTesselVariant::LoadFromStream(stream);
  name_ = std::move(name);
}

void TTesselSQLParam::SaveToStream(TStream& stream) const {
  const auto length = static_cast<std::int32_t>(name_.size());
  SaveDataToStream(&length, sizeof(length), stream, kParamNameLengthWrite11192);
  if (length > 0) SaveDataToStream(name_.data(), length, stream, kParamNameWrite11193);
  TTesselVariant::SaveToStream(stream);
}

void TTesselSQLParam::Assign(const TTesselVariant& source, bool copy) {
  TTesselVariant::Assign(source, copy);
  // A plain value carries no name, so this parameter then keeps its own.
  if (const auto* param = dynamic_cast<const TTesselSQLParam*>(&source)) name_ = param->name_;
}

TTesselSQLParam& TTesselSQLParams::AddParam() {
  // Each parameter is allocated separately, so the returned reference survives later additions
  // that grow the vector.
  items_.push_back(std::make_unique<TTesselSQLParam>());
  return *items_.back();
}

const TTesselSQLParam* TTesselSQLParams::FindParam(std::string_view name) const {
  for (const std::unique_ptr<TTesselSQLParam>& param : items_) {
    if (AnsiSameText(param->Name(), name)) return param.get();
  }
  return nullptr;
}
