// The named parameter values of one run of an SQL text. The query component
// fills the list from its parameters before it runs a text; the lexer
// resolves each parameter token against it by name (case ignored).
//
// Stream form of one parameter: the name's length (32-bit signed,
// little-endian), the name's bytes, then the value's own stream form
// (TTesselVariant). Short reads raise 11190 (length) and 11191 (name), short
// writes 11192 and 11193.
#ifndef MIROL_SQLENGINE_SQL_LEXER_SQL_PARAMS_H
#define MIROL_SQLENGINE_SQL_LEXER_SQL_PARAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/value/variant.h"

class TTesselSQLParam : public TTesselVariant {
 public:
  TTesselSQLParam() = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  // Takes the value; from another parameter also its name.
  void Assign(const TTesselVariant& source, bool copy) override;

 private:
  std::string name_;
};

class TTesselSQLParams {
 public:
  TTesselSQLParams() = default;
  TTesselSQLParams(const TTesselSQLParams&) = delete;
  TTesselSQLParams& operator=(const TTesselSQLParams&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  TTesselSQLParam& Items(std::int32_t index) { return *items_[static_cast<std::size_t>(index)]; }
  const TTesselSQLParam& Items(std::int32_t index) const { return *items_[static_cast<std::size_t>(index)]; }
  // A new null parameter without a name, owned by the list.
  TTesselSQLParam& AddParam();
  void Clear() { items_.clear(); }
  // The first parameter whose name equals `name` when both are upper-cased;
  // null when none.
  const TTesselSQLParam* FindParam(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TTesselSQLParam>> items_;
};

#endif  // MIROL_SQLENGINE_SQL_LEXER_SQL_PARAMS_H
