// TTesselFieldLink: one column an operator knows, in column order. A link
// reads its value from exactly one place: the current row of a cursor
// (SourceCursor, field SourceFieldNo of its full field list), a link of an
// input operator (SourceOperator, link SourceFieldNo), or its own
// expression (IsExpression). Hidden links are not columns of the
// operator's result; the binder shows the ones a name refers to.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_FIELD_LINK_H
#define MIROL_SQLENGINE_SQL_OPERATOR_FIELD_LINK_H

#include <cstdint>
#include <memory>
#include <string>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/storage/value/field_types.h"

class TTesselAO;
class TTesselCursor;

struct TTesselFieldLink {
  TTesselFieldLink() = default;
  TTesselFieldLink(TTesselFieldLink&&) = default;
  TTesselFieldLink& operator=(TTesselFieldLink&&) = default;
  // Every field but the expression (a copied link never owns one).
  TTesselFieldLink CopyWithoutExpression() const;
  // A hidden link reading link `source_field_no` of `source_operator`,
  // `source`: its name, qualifiers, type and sizes, and as its original
  // name the one `source` had before it was made unique (its name when it
  // has none); no title. Made in one step, since a join of many tables
  // makes one of these for every link below it.
  TTesselFieldLink(const TTesselFieldLink& source, TTesselAO* source_operator, std::int32_t source_field_no)
      : Name(source.Name),
        OriginalName(source.OriginalName.empty() ? source.Name : source.OriginalName),
        TableName(source.TableName),
        TableAlias(source.TableAlias),
        FieldType(source.FieldType),
        Precision(source.Precision),
        Size(source.Size),
        BlobCompressionAlgorithm(source.BlobCompressionAlgorithm),
        BlobCompressionMode(source.BlobCompressionMode),
        BlobBlockSize(source.BlobBlockSize),
        SourceOperator(source_operator),
        SourceFieldNo(source_field_no),
        HasAggregate(source.HasAggregate) {}

  std::string Name;                     // the column's name here; the result column's name
  std::string DisplayName;              // the title in the statement's result
  std::string OriginalName;             // the name before it was made unique
  std::string TableName;                // the table reference it comes from; empty for expressions
  std::string TableAlias;               // that reference's alias
  TTesselFieldType FieldType = kNoFieldType;
  std::uint32_t Precision = 0;          // second size attribute (expressions); 0 for table columns
  std::uint32_t Size = 0;               // text length and the like
  std::uint8_t BlobCompressionAlgorithm = 0;
  std::uint8_t BlobCompressionMode = 0;
  std::uint32_t BlobBlockSize = 0;
  TTesselAO* SourceOperator = nullptr;  // the input whose link gives the value; not owned
  TTesselCursor* SourceCursor = nullptr;  // the cursor whose current row gives the value; not owned
  bool Hidden = true;                   // not a column of the result
  std::int32_t SourceFieldNo = -1;      // link number in SourceOperator, or field number in SourceCursor
  bool IsExpression = false;            // computed by Expression
  bool HasAggregate = false;            // Expression holds an aggregate
  std::unique_ptr<TTesselExpression> Expression;  // owned until the operator is materialised
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_FIELD_LINK_H
