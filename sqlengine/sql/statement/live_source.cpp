// The live row source of UPDATE and DELETE.
#include "sqlengine/sql/statement/live_source.h"

#include "sqlengine/sql/engine/component_errors.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/operator/ao_table.h"
#include "sqlengine/sql/statement/sql_select.h"

// The SELECT runs first because only its finished operator tree shows whether the rows come
// straight from a stored table.
TTesselLocalCursor& RunLiveSelect(TTesselSQLSelect& select, bool top_level, bool& read_only,
                                  const char* temporary_message) {
  select.Execute(top_level, true, read_only);
  auto* table = dynamic_cast<TTesselAOTable*>(select.OperatorTree());
  // The order of the tests matters: a root of another type casts to null, and Source() is checked
  // for null before Temporary() is asked of it.
  if (table == nullptr || table->Copied() || table->Source() == nullptr ||
      table->ResultCursor() != table->Source() || table->Source()->Temporary()) {
    ComponentError(temporary_message, {});
  }
  TTesselLocalCursor& cursor = *table->Source();
  cursor.SetToBegin();
  return cursor;
}

void LoadRecordValues(TTesselCursor& cursor, TTesselArrayOfTTesselVariant& values) {
  const std::int32_t count = cursor.FieldDefs().GetCount();
  values.clear();
  // Clearing before resizing leaves no value of an earlier record in a reused array.
  values.resize(static_cast<std::size_t>(count));
  for (std::int32_t field_no = 0; field_no < count; ++field_no) {
    cursor.GetFieldValue(values[static_cast<std::size_t>(field_no)], field_no, true, true);
  }
}
