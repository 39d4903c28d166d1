// Operator columns.
#include "sqlengine/sql/operator/field_link.h"

// Assigns member by member into a default link, since the owned Expression makes the struct
// move-only; a member added to the struct keeps its default here until listed.
TTesselFieldLink TTesselFieldLink::CopyWithoutExpression() const {
  TTesselFieldLink copy;
  copy.Name = Name;
  copy.DisplayName = DisplayName;
  copy.OriginalName = OriginalName;
  copy.TableName = TableName;
  copy.TableAlias = TableAlias;
  copy.FieldType = FieldType;
  copy.Precision = Precision;
  copy.Size = Size;
  copy.BlobCompressionAlgorithm = BlobCompressionAlgorithm;
  copy.BlobCompressionMode = BlobCompressionMode;
  copy.BlobBlockSize = BlobBlockSize;
  copy.SourceOperator = SourceOperator;
  copy.SourceCursor = SourceCursor;
  copy.Hidden = Hidden;
  copy.SourceFieldNo = SourceFieldNo;
  // Can be true while the copy's Expression is null, so the flag alone does not prove there is one
  // to evaluate.
  copy.IsExpression = IsExpression;
  copy.HasAggregate = HasAggregate;
  return copy;
}
