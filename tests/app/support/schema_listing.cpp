/*
 * Reads the Firebird system tables and turns them into lines of text that can be compared with a
 * stored list. The Add functions append the lines for their kinds of object to one shared vector,
 * and SchemaListing sorts it once at the end. A query therefore sets an order only where order
 * shows inside a line, as with index columns and procedure parameters. Catalogue values arrive as
 * strings, with NULL as "<null>". ReadDataLines loads the stored side of the comparison.
 */
#include "tests/app/support/schema_listing.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "tests/app/support/test_database.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// The type of a catalogue field as a declaration would write it.
std::string TypeText(const std::vector<std::string>& f) {
  // f: field_type, sub_type, scale, precision, char_length, segment_length
  const int type = std::stoi(f[0]);
  // These catalogue fields can be NULL, and std::stoi would throw on "<null>", so NULL counts as
  // 0.
  const int sub_type = f[1] == "<null>" ? 0 : std::stoi(f[1]);
  const int scale = f[2] == "<null>" ? 0 : std::stoi(f[2]);
  const std::string precision = f[3] == "<null>" ? "0" : f[3];
  const std::string length = f[4];
  // Firebird stores exact numerics as scaled integers with a negative scale: type 8 with precision
  // 9 and scale -2 gives NUMERIC(9,2). With scale 0 the plain integer name is used. The sub-type
  // is not consulted, so a DECIMAL column is listed as NUMERIC too.
  if ((type == 7 || type == 8 || type == 16) && scale < 0) {
    return "NUMERIC(" + precision + "," + std::to_string(-scale) + ")";
  }
  switch (type) {
    case 7: return "SMALLINT";
    case 8: return "INTEGER";
    case 16: return "BIGINT";
    case 10: return "FLOAT";
    case 27: return "DOUBLE PRECISION";
    case 12: return "DATE";
    case 13: return "TIME";
    case 35: return "TIMESTAMP";
    // The length comes from rdb$character_length and counts characters, not bytes, so it matches
    // the declaration in a multi-byte character set as well.
    case 14: return "CHAR(" + length + ")";
    case 37: return "VARCHAR(" + length + ")";
    case 261: return "BLOB SUB_TYPE " + std::to_string(sub_type) + " SEGMENT SIZE " + f[5];
    // An unlisted code keeps its number, so such a field still shows up in a comparison.
    default: return "TYPE" + std::to_string(type);
  }
}

// ROWS is reserved in Firebird and is written as a declaration needs it; other names are left
// bare.
std::string Quoted(const std::string& name) {
  return name == "ROWS" ? "\"ROWS\"" : name;
}

// RESTRICT and NO ACTION are folded into one word, so a foreign key gives the same line whichever
// of the two the catalogue holds.
std::string Rule(const std::string& rule) {
  return rule == "RESTRICT" ? "NO ACTION" : rule;
}

// Names starting with RDB$ are left out because Firebird creates such a domain for a column
// declared with a plain type. After the name, the selected fields must stay in the order that
// TypeText indexes.
void AddDomains(TDbProbe& probe, std::vector<std::string>& lines) {
  for (const auto& row : probe.Query(
           "select rdb$field_name, rdb$field_type, rdb$field_sub_type, rdb$field_scale, "
           "rdb$field_precision, rdb$character_length, rdb$segment_length from rdb$fields "
           "where coalesce(rdb$system_flag, 0) = 0 and rdb$field_name not starting with 'RDB$'")) {
    lines.push_back("DOMAIN " + row[0] + " " +
                    TypeText({row.begin() + 1, row.end()}));
  }
}

void AddTablesAndColumns(TDbProbe& probe, std::vector<std::string>& lines) {
  // Views are stored in rdb$relations beside tables; only a view has a view_blr.
  for (const auto& row : probe.Query(
           "select rdb$relation_name, iif(rdb$view_blr is null, 'TABLE', 'VIEW') "
           "from rdb$relations where coalesce(rdb$system_flag, 0) = 0")) {
    lines.push_back(row[1] + " " + Quoted(row[0]));
  }
  for (const auto& row : probe.Query(
           "select rf.rdb$relation_name, rf.rdb$field_name, rf.rdb$field_source, "
           "coalesce(rf.rdb$null_flag, 0), f.rdb$field_type, f.rdb$field_sub_type, "
           "f.rdb$field_scale, f.rdb$field_precision, f.rdb$character_length, "
           "f.rdb$segment_length from rdb$relation_fields rf "
           "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
           "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
           "where coalesce(r.rdb$system_flag, 0) = 0")) {
    // A column declared on DOM_V50 is listed with that name. One whose source starts with RDB$ has
    // a generated domain, whose number says nothing about the schema, so its type is spelled out
    // from row[4] onwards.
    const bool own_domain = row[2].rfind("RDB$", 0) != 0;
    std::string line = "COLUMN " + Quoted(row[0]) + "." + row[1] + " " +
                       (own_domain ? row[2] : TypeText({row.begin() + 4, row.end()}));
    // This is the column's own flag; a NOT NULL that comes from the domain is not shown here.
    if (row[3] == "1") line += " NOT NULL";
    lines.push_back(line);
  }
}

// Maps an index name to its columns, joined by commas. The segments must arrive in field position
// order, since the text is built by appending: A, then B, gives "A,B".
std::map<std::string, std::string> IndexColumns(TDbProbe& probe) {
  std::map<std::string, std::string> columns;
  for (const auto& row : probe.Query(
           "select rdb$index_name, rdb$field_name from rdb$index_segments "
           "order by rdb$index_name, rdb$field_position")) {
    auto& text = columns[row[0]];
    if (!text.empty()) text += ",";
    text += row[1];
  }
  return columns;
}

void AddConstraintsAndIndexes(TDbProbe& probe, std::vector<std::string>& lines) {
  const auto columns = IndexColumns(probe);
  // The name can be absent: a CHECK constraint has no index, so row[3] is "<null>" and the column
  // list comes out empty.
  const auto column_list = [&](const std::string& index) {
    const auto found = columns.find(index);
    return found == columns.end() ? std::string() : found->second;
  };
  // The left joins keep constraints that have no reference; their last four fields are "<null>"
  // and are read only for a foreign key. NOT NULL constraints are skipped because the column line
  // already shows them.
  for (const auto& row : probe.Query(
           "select rc.rdb$constraint_name, rc.rdb$constraint_type, rc.rdb$relation_name, "
           "rc.rdb$index_name, refc.rdb$update_rule, refc.rdb$delete_rule, "
           "ri.rdb$relation_name, ri.rdb$index_name "
           "from rdb$relation_constraints rc "
           "join rdb$relations r on r.rdb$relation_name = rc.rdb$relation_name "
           "left join rdb$ref_constraints refc on refc.rdb$constraint_name = rc.rdb$constraint_name "
           "left join rdb$relation_constraints pk on pk.rdb$constraint_name = refc.rdb$const_name_uq "
           "left join rdb$indices ri on ri.rdb$index_name = pk.rdb$index_name "
           "where coalesce(r.rdb$system_flag, 0) = 0 and rc.rdb$constraint_type <> 'NOT NULL'")) {
    std::string line = "CONSTRAINT " + row[0] + " " + row[1] + " " + Quoted(row[2]) + "(" +
                       column_list(row[3]) + ")";
    if (row[1] == "FOREIGN KEY") {
      line += " -> " + Quoted(row[6]) + "(" + column_list(row[7]) + ") ON DELETE " +
              Rule(row[5]) + " ON UPDATE " + Rule(row[4]);
    }
    // A generated index name holds a number that depends on the order of creation, so it is
    // replaced to keep equal schemas equal.
    line += " INDEX " + (row[3].rfind("RDB$", 0) == 0 ? std::string("<generated>") : row[3]);
    lines.push_back(line);
  }
  // Indexes that back a constraint are left out, as the constraint's line already names them.
  for (const auto& row : probe.Query(
           "select i.rdb$index_name, i.rdb$relation_name, coalesce(i.rdb$unique_flag, 0) "
           "from rdb$indices i "
           "where coalesce(i.rdb$system_flag, 0) = 0 and not exists (select 1 from "
           "rdb$relation_constraints rc where rc.rdb$index_name = i.rdb$index_name)")) {
    lines.push_back("INDEX " + row[0] + " " + Quoted(row[1]) + "(" + column_list(row[0]) + ")" +
                    (row[2] == "1" ? " UNIQUE" : ""));
  }
}

void AddCode(TDbProbe& probe, std::vector<std::string>& lines) {
  for (const auto& row : probe.Query(
           "select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0")) {
    lines.push_back("GENERATOR " + row[0]);
  }
  // Parameters are collected by procedure name first, then joined to the procedures below. A
  // procedure without parameters has no entry, and operator[] then supplies an empty string,
  // giving "IN() OUT()".
  std::map<std::string, std::string> in;
  std::map<std::string, std::string> out;
  for (const auto& row : probe.Query(
           "select p.rdb$procedure_name, p.rdb$parameter_type, p.rdb$parameter_name, "
           "f.rdb$field_type, f.rdb$field_sub_type, f.rdb$field_scale, f.rdb$field_precision, "
           "f.rdb$character_length, f.rdb$segment_length from rdb$procedure_parameters p "
           "join rdb$fields f on f.rdb$field_name = p.rdb$field_source "
           "where coalesce(p.rdb$system_flag, 0) = 0 "
           "order by p.rdb$procedure_name, p.rdb$parameter_type, p.rdb$parameter_number")) {
    // Parameter type 0 is an input, 1 an output.
    auto& list = row[1] == "0" ? in[row[0]] : out[row[0]];
    if (!list.empty()) list += ", ";
    list += row[2] + " " + TypeText({row.begin() + 3, row.end()});
  }
  for (const auto& row : probe.Query(
           "select rdb$procedure_name from rdb$procedures where coalesce(rdb$system_flag, 0) = 0")) {
    lines.push_back("PROCEDURE " + row[0] + " IN(" + in[row[0]] + ") OUT(" + out[row[0]] + ")");
  }
  // Trigger types 1 to 6 are the single-action forms; 17 is before insert
  // or update.
  static const std::map<std::string, std::string> kTriggerTypes = {
      {"1", "BEFORE INSERT"}, {"2", "AFTER INSERT"}, {"3", "BEFORE UPDATE"},
      {"4", "AFTER UPDATE"},  {"5", "BEFORE DELETE"}, {"6", "AFTER DELETE"},
      {"17", "BEFORE INSERT OR UPDATE"}};
  // Firebird records the triggers it makes for CHECK constraints in rdb$check_constraints; they
  // are excluded so that declared triggers remain.
  for (const auto& row : probe.Query(
           "select t.rdb$trigger_name, t.rdb$relation_name, t.rdb$trigger_type, "
           "t.rdb$trigger_sequence, coalesce(t.rdb$trigger_inactive, 0) from rdb$triggers t "
           "where coalesce(t.rdb$system_flag, 0) = 0 and not exists (select 1 from "
           "rdb$check_constraints c where c.rdb$trigger_name = t.rdb$trigger_name)")) {
    const auto type = kTriggerTypes.find(row[2]);
    lines.push_back("TRIGGER " + row[0] + " ON " + Quoted(row[1]) + " " +
                    (type == kTriggerTypes.end() ? "TYPE" + row[2] : type->second) +
                    " POSITION " + row[3] + (row[4] == "0" ? " ACTIVE" : " INACTIVE"));
  }
}

}  // namespace

std::vector<std::string> SchemaListing(TDbProbe& probe) {
  std::vector<std::string> lines;
  AddDomains(probe, lines);
  AddTablesAndColumns(probe, lines);
  AddConstraintsAndIndexes(probe, lines);
  AddCode(probe, lines);
  // Sorts all kinds together by byte value, so COLUMN lines precede CONSTRAINT lines. A list
  // compared element by element must be in the same order.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A missing file gives an empty vector without an error, just like a file of comments. The "#"
// counts only as the first character of a line.
std::vector<std::string> ReadDataLines(const std::string& name) {
  std::ifstream file(std::string(MIROL_SOURCE_DIR) + "/tests/app/data/" + name);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}
