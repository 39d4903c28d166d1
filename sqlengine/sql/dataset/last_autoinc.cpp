// LASTAUTOINC(table, column) of the expression layer answered by a table
// component: the table is opened read-only where the expression's owner
// works, and the column's counter is asked at each evaluation.
#include "sqlengine/sql/dataset/last_autoinc.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node_system.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Keeps one table component open for as long as the source lives. The constructor resolves the
// column once, so FieldType returns a stored answer while LastValue goes back to the table on each
// call.
class TTableLastAutoinc : public TTesselLastAutoincSource {
 public:
  TTableLastAutoinc(const TTesselLastAutoincPlace& place, std::string_view table_name, std::string_view column_name) {
    table_.SetSessionName(place.SessionName);
    table_.SetDatabaseName(place.DatabaseName);
    table_.SetTableName(table_name);
    table_.SetReadOnly(true);
    // Session, database and table name have to be set by now, since Open uses them to find the
    // table.
    table_.Open();
    const TTesselAdvFieldDef* column = table_.AdvFieldDefs().FindByName(column_name);
    if (column == nullptr) {
      // Thrown from the constructor, so table_, already built, is destroyed during unwinding and
      // the caller never receives a half-made source.
      throw ETesselException(kLastAutoincFieldNotFound30337, {std::string(column_name)});
    }
    field_type_ = column->FieldType;
    // The field's Index() is kept because LastValue passes it to GetLastAutoincValue.
    field_no_ = table_.FieldByName(column_name).Index();
  }

  TTesselFieldType FieldType() const override { return field_type_; }
  std::int64_t LastValue() override { return table_.GetLastAutoincValue(field_no_); }

 private:
  TTesselTable table_;
  TTesselFieldType field_type_ = kNoFieldType;
  std::int32_t field_no_ = 0;
};

std::unique_ptr<TTesselLastAutoincSource> OpenLastAutoinc(const TTesselLastAutoincPlace& place,
                                                          std::string_view table_name, std::string_view column_name) {
  return std::make_unique<TTableLastAutoinc>(place, table_name, column_name);
}

}  // namespace

// Hands over only a function pointer; no table is opened until the opener is called.
void RegisterTesselLastAutoinc() { SetTesselLastAutoincOpener(&OpenLastAutoinc); }
