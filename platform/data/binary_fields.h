// Byte fields and BLOB fields.
//
// TBytesField (ftBytes) holds exactly Size bytes; TVarBytesField (ftVarBytes)
// up to Size bytes after a 2-byte length. Both read and write their bytes as
// a string (AsString, Value); a longer value is cut to Size.
//
// TBlobField (ftBlob, ftGraphic, ftParadoxOle, ftDBaseOle, ftTypedBinary) and
// TMemoField (ftMemo, ftFmtMemo) keep nothing in the record buffer: AsString
// reads the whole value through the data set's CreateBlobStream, SetAsString
// writes it through a stream opened for writing. IsNull asks the data set
// (GetFieldData with no destination). The display text of a BLOB is
// "(BLOB)" / "(blob)" (present / null), of a memo "(MEMO)" / "(memo)", of a
// graphic "(GRAPHIC)" / "(graphic)".
#ifndef MIROL_PLATFORM_BINARY_FIELDS_H
#define MIROL_PLATFORM_BINARY_FIELDS_H

#include "platform/data/field.h"

class TStream;

class TBytesField : public TField {
 public:
  explicit TBytesField(int size = 16) : TBytesField(TFieldType::ftBytes, size) {}

  int DataSize() const override { return Size(); }

 protected:
  TBytesField(TFieldType type, int size);

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  bool IsValidSize(int size) const override;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(int size = 16) : TBytesField(TFieldType::ftVarBytes, size) {}

  int DataSize() const override { return Size() + 2; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
};

class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType type = TFieldType::ftBlob);

  int DataSize() const override { return 0; }
  //! Replaces the value by the whole of stream (from its start).
  void LoadFromStream(TStream& stream);
  //! Writes the whole value to stream at its position.
  void SaveToStream(TStream& stream) const;
  //! The size of the value in bytes (0 when null).
  int64_t BlobSize() const;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;
  bool IsValidSize(int size) const override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TFieldType type = TFieldType::ftMemo) : TBlobField(type) {}
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField() : TBlobField(TFieldType::ftGraphic) {}
};

#endif  // MIROL_PLATFORM_BINARY_FIELDS_H
