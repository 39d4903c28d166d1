// A small table for parser and index tests: fields with names, kinds and
// places in a record buffer, values stored in the buffer in host form (text
// for strings). A field whose bytes are all blanks has no value, as in a
// new record.
#ifndef MIROL_TESTS_DBF_SUPPORT_FAKE_FIELD_SOURCE_H
#define MIROL_TESTS_DBF_SUPPORT_FAKE_FIELD_SOURCE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/expr/expr_field_source.h"

class TFakeFieldSource : public TExprFieldSource {
 public:
  //! Adds a field after the previous ones (the first at offset 1, after the
  //! deletion flag). Sizes: etString as given; etFloat, etDateTime,
  //! etLargeInt 8; etInteger 4; etBoolean 1; etUnknown as given.
  void AddField(std::string name, TExpressionType type, int size = 0);

  bool FindField(std::string_view name, TExprFieldInfo& info) const override;
  bool ReadFieldValue(const TExprFieldInfo& field, const uint8_t* record, void* value) const override;
  int RecordSize() const override { return record_size_; }
  void InitRecord(uint8_t* record) const override;

  std::vector<uint8_t> NewRecord() const;
  // Writers of values into a record buffer.
  void SetText(std::vector<uint8_t>& record, std::string_view field, std::string_view text) const;
  void SetFloat(std::vector<uint8_t>& record, std::string_view field, double value) const;
  void SetInteger(std::vector<uint8_t>& record, std::string_view field, int32_t value) const;
  void SetLargeInt(std::vector<uint8_t>& record, std::string_view field, int64_t value) const;
  void SetBoolean(std::vector<uint8_t>& record, std::string_view field, bool value) const;
  const TExprFieldInfo& Field(std::string_view name) const;

 private:
  std::vector<TExprFieldInfo> fields_;
  int record_size_ = 1;
};

#endif  // MIROL_TESTS_DBF_SUPPORT_FAKE_FIELD_SOURCE_H
