// CREATE TABLE and DROP TABLE: the column-list parser and the table made or
// deleted through a local cursor.
#include "sqlengine/sql/statement/ddl_table.h"

#include <charconv>

#include "platform/data/string_field.h"
#include "platform/io/scope_guard.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/operator_environment.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/compress/compression.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/value/field_types.h"

namespace w = statement_word;
namespace c = change_word;
using K = TTokenKind;

namespace {

// The longest Bytes and VarBytes column a data-set field can read.
constexpr std::int32_t kLargestBytesSize = 65535;

// Types for which ParseColumnType demands a size in parentheses; the others are stored with size
// 0.
bool NeedsSize(TTesselFieldType type) { return IsStringFieldType(type) || IsBytesFieldType(type); }

// The width an integer type gives plain AUTOINC; kNoFieldType for none.
TTesselFieldType AutoincOfWidth(TTesselFieldType type) {
  switch (type) {
    case TTesselFieldType::aftShortInt: return TTesselFieldType::aftAutoIncShortInt;
    case TTesselFieldType::aftSmallInt: return TTesselFieldType::aftAutoIncSmallInt;
    case TTesselFieldType::aftInteger: return TTesselFieldType::aftAutoInc;
    case TTesselFieldType::aftLargeInt: return TTesselFieldType::aftAutoIncLargeInt;
    case TTesselFieldType::aftByte: return TTesselFieldType::aftAutoIncByte;
    case TTesselFieldType::aftWord: return TTesselFieldType::aftAutoIncWord;
    case TTesselFieldType::aftCardinal: return TTesselFieldType::aftAutoIncCardinal;
    // A type that already auto-increments stands for itself, so a width may be given by either
    // name. Other types yield kNoFieldType, which the caller turns into 30295.
    default: return IsAutoIncFieldType(type) ? type : kNoFieldType;
  }
}

}  // namespace

// The result becomes an argument of an outer exception (30248 or 30250 in this file), so
// everything from the native error suffix on is cut and the inner code does not appear inside the
// outer message. Text without the suffix is returned whole.
std::string TTesselDDLTableManipulation::InnerMessage(const std::exception& error) {
  std::string text = error.what();
  const std::size_t suffix = text.find(" - Native error");
  if (suffix != std::string::npos) text.erase(suffix);
  return text;
}

TTesselDDLTableManipulation::TTesselDDLTableManipulation(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCommand(lexer, context) {}

TTesselDDLTableManipulation::~TTesselDDLTableManipulation() = default;

// Works because the parsing steps before it leave the current token one past what they consumed. A
// new clause parser must do the same, or its own last token is refused here as 30246.
void TTesselDDLTableManipulation::CheckStatementEnd() {
  if (!AtEnd()) RaiseAtToken(kTokenAfterTableStatement30246);
}

// Expects the current token on MEMORY or the name and leaves it one past the name. MEMORY in first
// place is taken as the prefix, and a name must then follow.
void TTesselDDLTableManipulation::ParseTableName() {
  if (!IsWordToken()) RaiseAtToken(kTableName30230);
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ReadNextToken();
    if (!IsWordToken()) RaiseAtToken(kTableNameAfterMemory30231);
  }
  table_name_ = Token().Text;
  ReadNextToken();
}

// Each pass starts on the opening parenthesis or a comma, and the helper it calls moves on to the
// next separator. In "(ID INTEGER, PRIMARY KEY (ID))" ParseColumn stops on the comma, then
// ParsePrimaryKeyConstraint reads its own list and stops on the outer closing parenthesis, which
// ends the loop.
void TTesselDDLTableManipulation::ParseColumnDefinitions() {
  if (!IsKind(K::tktLeftParenthesis)) RaiseExpected(kColumnsParenthesis30226, "(");
  while (!AtEnd() && !IsKind(K::tktRightParenthesis)) {
    ExpectNextToken(
        {K::tktString, K::tktQuotedString, K::tktBracketedString, K::tktBackQuotedString, K::tktReservedWord},
        kColumnName30227);
    if (IsWord(c::kPrimary)) {
      ParsePrimaryKeyConstraint();
    } else if (IsWord(c::kForeign)) {
      ParseForeignKeyConstraint();
    } else {
      ParseColumn();
    }
  }
  // The loop also stops when the text runs out, so a list that was never closed is told apart here
  // from a finished one.
  if (AtEnd()) RaiseAtPosition(kUnexpectedEnd30161);
  ReadNextToken();
}

void TTesselDDLTableManipulation::ParseColumn() {
  TTesselFieldDef& field = field_defs_.AddFieldDef();
  // Grown in step with field_defs_, so entries of the two lists pair by position. The option
  // parsers write to declared_options_.back(), which is this column's entry until the next
  // ParseColumn call.
  declared_options_.emplace_back();
  field.SetName(Token().Text);
  ExpectNextToken();
  // A quoted string counts as a word token and may name a column, but it is refused as a type:
  // "Name 'INTEGER'" raises 30228.
  if (!IsWordToken() || IsKind(K::tktQuotedString)) RaiseAtToken(kColumnType30228);
  ParseColumnType(field);
  bool default_given = false;
  ParseColumnOptions(field, default_given);
}

void TTesselDDLTableManipulation::ParseColumnType(TTesselFieldDef& field) {
  const TTesselFieldType type = FieldTypeByTypeName(Token().Text);
  if (type == kNoFieldType) RaiseAtToken(kUnknownFieldType30232);
  std::int32_t size = 0;
  if (NeedsSize(type)) {
    ExpectNextToken({K::tktLeftParenthesis}, kSizeParenthesis30233);
    ExpectNextToken({K::tktInt}, kSizeDecimal30235);
    const std::string& text = Token().Text;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), size);
    // from_chars reports a number too large for 32 bits through ec, so overflow gets the same
    // error as a size of zero. The upper limit by type is tested separately, with a message that
    // names the column, the limit and the position.
    if (parsed.ec != std::errc() || size <= 0) RaiseAtToken(kSizeDecimal30235);
    const std::int32_t largest = IsStringFieldType(type) ? TStringField::kMaxSize : kLargestBytesSize;
    if (size > largest) {
      throw ETesselException(kColumnSizeTooLarge30963, {size, field.Name(), largest, Token().Line, Token().Column});
    }
    ExpectNextToken({K::tktRightParenthesis}, kSizeClose30236);
  }
  // The type must be stored before the options are parsed: ParseAutoincOptions reads it back to
  // decide whether a width may still be given.
  field.SetFieldType(type, size);
  ReadNextToken();
  if (IsAutoIncFieldType(type) && IsKind(K::tktLeftParenthesis)) ParseAutoincOptions(field);
}

// Enters on the opening parenthesis and leaves one past the closing one. Commas are skipped, so
// they are optional between options. Each option sets its value together with its flag in the
// declared options, which keeps a value that was written apart from one left at its default.
void TTesselDDLTableManipulation::ParseAutoincOptions(TTesselFieldDef& field) {
  TTesselDeclaredOptions& given = declared_options_.back();
  while (true) {
    if (!ReadNextToken()) RaiseAtPosition(kAutoincEnds30290);
    if (IsKind(K::tktRightParenthesis)) break;
    if (IsKind(K::tktComma)) continue;
    if (IsWord(c::kIncrement)) {
      field.SetAutoincIncrement(ReadInteger());
      given.increment_given = true;
    } else if (IsWord(c::kInitialValue)) {
      field.SetAutoincInitialValue(ReadInteger());
      given.initial_value_given = true;
    } else if (IsWord(c::kMinValue)) {
      field.SetAutoincMinValue(ReadInteger());
      given.autoinc_min_given = true;
    } else if (IsWord(c::kNoMinValue)) {
      // The NO- form stores the neutral value, 0 here and INT64_MAX for the maximum, and still
      // counts as given, so that it can undo an earlier bound instead of reading as silence.
      field.SetAutoincMinValue(0);
      given.autoinc_min_given = true;
    } else if (IsWord(c::kMaxValue)) {
      field.SetAutoincMaxValue(ReadInteger());
      given.autoinc_max_given = true;
    } else if (IsWord(c::kNoMaxValue)) {
      field.SetAutoincMaxValue(INT64_MAX);
      given.autoinc_max_given = true;
    } else if (IsWord(c::kCycled)) {
      field.SetAutoincCycled(true);
      given.cycled_given = true;
    } else if (IsWord(c::kNoCycled)) {
      field.SetAutoincCycled(false);
      given.cycled_given = true;
    } else if (field.FieldType() == TTesselFieldType::aftAutoInc) {
      // Tried after the option words, and just while the type is plain aftAutoInc. A word naming
      // aftSmallInt turns the column into aftAutoIncSmallInt; another width after that no longer
      // gets here and raises 30294.
      const TTesselFieldType width = AutoincOfWidth(FieldTypeByTypeName(Token().Text));
      if (width == kNoFieldType) RaiseAtToken(kAutoincType30295);
      field.SetFieldType(width, 0);
    } else {
      RaiseAtToken(kAutoincToken30294);
    }
  }
  ReadNextToken();
}

// Leaves the current token on the digits, not past them; callers advance themselves. A sign may
// arrive as a token of its own, so "-" followed by "5" is read as -5.
std::int64_t TTesselDDLTableManipulation::ReadInteger() {
  ExpectNextToken();
  bool negative = false;
  if (IsKind(K::tktString) && (Token().Text == "-" || Token().Text == "+")) {
    negative = Token().Text == "-";
    ExpectNextToken();
  }
  if (!IsKind(K::tktInt)) RaiseAtToken(kIntegerExpected30292);
  std::int64_t value = 0;
  // The minus sign goes in front of the digits before conversion, because the lowest 64-bit value
  // has no positive counterpart to negate. A plus sign is dropped, since from_chars does not
  // accept one.
  const std::string text = (negative ? "-" : "") + Token().Text;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: ec reports overflow, while ptr shows whether the whole text was used.
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) {
    RaiseAtToken(kIntegerText30291);
  }
  return value;
}

// Branches end in one of two ways. Those that stop on their last own token fall through to the
// ExpectNextToken at the bottom; those whose helper has already moved on use continue. Mixing the
// two up would skip a token or read one twice. The separator that ends the column is left for
// ParseColumnDefinitions.
void TTesselDDLTableManipulation::ParseColumnOptions(TTesselFieldDef& field, bool& default_given) {
  TTesselDeclaredOptions& given = declared_options_.back();
  while (true) {
    if (AtEnd()) RaiseAtPosition(kUnexpectedEnd30161);
    if (IsKind(K::tktRightParenthesis) || IsKind(K::tktComma)) return;
    if (IsWord(c::kNot)) {
      ExpectNextToken({K::tktReservedWord}, kNotNullWord30237);
      if (!IsWord(c::kNull)) RaiseAtToken(kNotNullNull2011);
      SetRequired(field.Name(), true);
    } else if (IsWord(c::kNull)) {
      SetRequired(field.Name(), false);
    } else if (IsWord(c::kBlobBlockSize)) {
      field.SetBlobBlockSize(static_cast<std::int32_t>(ReadInteger()));
      given.blob_block_size_given = true;
    } else if (IsWord(c::kBlobCompressionMode)) {
      field.SetBlobCompressionMode(static_cast<std::uint8_t>(ReadInteger()));
      given.blob_mode_given = true;
    } else if (IsWord(c::kBlobCompressionAlgorithm)) {
      ExpectNextToken();
      field.SetBlobCompressionAlgorithm(static_cast<std::uint8_t>(CompressionAlgorithmFromName(Token().Text)));
      given.blob_algorithm_given = true;
    } else if (IsWord(c::kDefault)) {
      ParseDefault(field, default_given);
      continue;
    } else if (IsWord(c::kMinValue) || IsWord(c::kNoMinValue)) {
      ParseBound(field, true);
      continue;
    } else if (IsWord(c::kMaxValue) || IsWord(c::kNoMaxValue)) {
      ParseBound(field, false);
      continue;
    } else if (IsWord(c::kPrimary)) {
      ReadNextToken();
      if (IsWord(c::kKey)) ReadNextToken();
      TTesselIndexField key{field.Name()};
      ParseKeyFlags(key);
      // Joins the same list that the separate PRIMARY KEY clause fills, so several marked columns
      // form one composite key in written order: "A INTEGER PRIMARY KEY, B INTEGER PRIMARY KEY
      // DESC" gives the key A, B with B descending.
      primary_key_fields_.push_back(key);
      continue;
    } else if (IsWord(w::kUnique)) {
      // Just the name is noted; AddUniqueIndexes later makes one single-column index for each
      // noted name.
      unique_fields_.push_back(field.Name());
      ReadNextToken();
      continue;
    }
    ExpectNextToken({K::tktString, K::tktQuotedString, K::tktBracketedString, K::tktBackQuotedString,
                     K::tktReservedWord, K::tktRightParenthesis, K::tktComma},
                    kColumnOptionEnd30229);
  }
}

void TTesselDDLTableManipulation::ParseDefault(TTesselFieldDef& field, bool& default_given) {
  ExpectNextToken();
  // The flag lives in ParseColumn, one for each column, so a second DEFAULT is refused even when
  // either of them is DEFAULT NULL.
  if (default_given) throw ETesselException(kDefaultTwice30299, {field.Name()});
  default_given = true;
  declared_options_.back().default_given = true;
  if (IsWord(c::kNull)) {
    // An empty variant means no default. Since default_given is already set, DEFAULT NULL stays
    // distinguishable from a column that never mentioned a default.
    field.DefaultValue() = TTesselVariant();
    ReadNextToken();
    return;
  }
  TTesselExpression value;
  {
    // The expression takes its tokens straight from the lexer, which leaves this command's current
    // token behind. The guard rereads it when the inner block closes, so that ParseColumnOptions
    // goes on at the token after the expression.
    TScopeGuard reread([this] { ReadCurrentToken(); });
    value.ParseValue(Lexer());
  }
  TTesselVariant* result = value.Evaluate(true);
  if (result == nullptr || result->IsNull()) {
    field.DefaultValue() = TTesselVariant();
    return;
  }
  // The value is assigned to the field first and converted there, to the column's data type. This
  // relies on ParseColumnType having run before any option.
  field.DefaultValue().Assign(*result, true);
  field.DefaultValue().ConvertTo(FieldTypeToDataType(field.FieldType()));
}

void TTesselDDLTableManipulation::ParseBound(TTesselFieldDef& field, bool minimum) {
  const bool none = IsWord(minimum ? c::kNoMinValue : c::kNoMaxValue);
  (minimum ? declared_options_.back().min_value_given : declared_options_.back().max_value_given) = true;
  TTesselConstraintDefCheck* check = nullptr;
  // Both bounds of a column share one check constraint. For "MINVALUE 1 MAXVALUE 10" the first
  // call adds the check and sets its minimum; the second finds it by target name and sets its
  // maximum. The cast passes over a NOT NULL constraint on the same column.
  for (std::int32_t i = 0; i < constraint_defs_.GetCount() && check == nullptr; ++i) {
    auto* existing = dynamic_cast<TTesselConstraintDefCheck*>(&constraint_defs_.GetItem(i));
    if (existing != nullptr && existing->TargetName() == field.Name()) check = existing;
  }
  if (check == nullptr) {
    check = &constraint_defs_.AddCheck();
    check->SetTargetName(field.Name());
  }
  TTesselVariant& bound = minimum ? check->MinValue() : check->MaxValue();
  // The check has been found or added by now even for the NO- form, so clearing a bound leaves a
  // check whose bound is null.
  if (none) {
    bound = TTesselVariant();
    ReadNextToken();
    return;
  }
  ExpectNextToken();
  // A separate sign is joined to the number after it, "-" and "5" giving "-5". The current token
  // is then the number, so the kind test below sees the number's kind and not the sign's.
  std::string text = Token().Text;
  if (IsKind(K::tktString) && (text == "-" || text == "+")) {
    ExpectNextToken();
    text += Token().Text;
  }
  bound.SetAsString(text);
  // A bound with a fraction keeps it: 1.5 is no whole number.
  bound.ConvertTo(IsKind(K::tktFloat) ? TTesselDataType::bdtDouble : TTesselDataType::bdtLargeInt);
  ReadNextToken();
}

void TTesselDDLTableManipulation::SetRequired(const std::string& column, bool required) {
  TTesselDeclaredOptions& given = declared_options_.back();
  given.required_given = true;
  given.required = required;
  // One NOT NULL per column, present exactly while the last word says so.
  for (std::int32_t k = constraint_defs_.GetCount(); k-- > 0;) {
    const TTesselConstraintDef& constraint = constraint_defs_.GetItem(k);
    if (constraint.Kind() == TTesselConstraintKind::ckNotNull && constraint.TargetName() == column) {
      // Running from the last constraint to the first keeps the positions still to be visited
      // unchanged when an entry is deleted.
      constraint_defs_.Delete(k);
    }
  }
  if (required) constraint_defs_.AddNotNull().SetTargetName(column);
}

// Starts on the token after a column name and consumes flags until some other token, which it
// leaves for the caller. No flag at all is fine, and of two opposing flags the later one wins.
void TTesselDDLTableManipulation::ParseKeyFlags(TTesselIndexField& key) {
  while (true) {
    if (IsWord(w::kAsc)) {
      key.Descending = false;
    } else if (IsWord(w::kDesc)) {
      key.Descending = true;
    } else if (IsWord(c::kCase)) {
      key.CaseInsensitive = false;
    } else if (IsWord(w::kNocase)) {
      key.CaseInsensitive = true;
    } else {
      return;
    }
    ReadNextToken();
  }
}

void TTesselDDLTableManipulation::ParsePrimaryKeyConstraint() {
  ExpectNextToken();
  if (IsWord(c::kKey)) ExpectNextToken();
  // Whatever stands before the parenthesis is taken as the key's name. "PRIMARY KEY PK_Orders
  // (OrderNo, LineNo DESC)" stores that name and two keys, the second descending. Without a name
  // primary_key_name_ stays as it was, and if empty AddPrimaryKeyIndex makes one up.
  if (!IsKind(K::tktLeftParenthesis)) {
    primary_key_name_ = Token().Text;
    ExpectNextToken();
  }
  if (!IsKind(K::tktLeftParenthesis)) RaiseAtToken(kPrimaryKeyParenthesis30327);
  while (true) {
    ExpectNextToken({K::tktString, K::tktBracketedString, K::tktReservedWord, K::tktBackQuotedString},
                    kPrimaryKeyColumn30244);
    TTesselIndexField key{Token().Text};
    ExpectNextToken();
    ParseKeyFlags(key);
    primary_key_fields_.push_back(key);
    if (IsKind(K::tktRightParenthesis)) break;
    if (!IsKind(K::tktComma)) RaiseAtToken(kPrimaryKeyAfterColumn30245);
  }
  ReadNextToken();
}

void TTesselDDLTableManipulation::ParseForeignKeyConstraint() {
  // The key is added first and filled in place as the clause is read, so a statement refused
  // halfway leaves a partial entry in this command's list; the exception ends the parse.
  TTesselConstraintDefForeignKey& key = foreign_key_defs_.AddForeignKey();
  ExpectNextToken();
  if (!IsWord(c::kKey)) RaiseExpected(kForeignKeyKey11467, "KEY");
  ExpectNextToken();
  if (!IsKind(K::tktLeftParenthesis)) {
    key.SetName(Token().Text);
    ExpectNextToken();
  }
  if (!IsKind(K::tktLeftParenthesis)) RaiseAtToken(kForeignKeyParenthesis11468);
  while (true) {
    // Reserved words are not accepted as column or table names here, unlike in the primary key's
    // column list.
    ExpectNextToken({K::tktString, K::tktBracketedString, K::tktBackQuotedString}, kForeignKeyColumn11469);
    key.Columns().push_back(TTesselConstraintColumn{Token().Text, -1});
    ExpectNextToken();
    if (IsKind(K::tktRightParenthesis)) break;
    if (!IsKind(K::tktComma)) RaiseAtToken(kForeignKeyAfterColumn11470);
  }
  ExpectNextToken();
  if (!IsWord(c::kReferences)) RaiseExpected(kForeignKeyReferences11477, "REFERENCES");
  ExpectNextToken({K::tktString, K::tktBracketedString, K::tktBackQuotedString}, kForeignKeyTable11478);
  key.SetTableName(Token().Text);
  // No column list is read after the referenced table: what may follow is MATCH, then the ON
  // actions, and both can be absent.
  ReadNextToken();
  if (IsWord(c::kMatch)) {
    ExpectNextToken();
    if (IsWord(w::kFull)) {
      key.SetMatchType(kTesselMatchFull);
    } else if (IsWord(c::kPartial)) {
      key.SetMatchType(kTesselMatchPartial);
    } else {
      RaiseExpected(kForeignKeyMatch11471, "FULL or PARTIAL");
    }
    ReadNextToken();
  }
  ParseForeignKeyActions(key);
}

// Accepts ON UPDATE and ON DELETE in either order, each once. An action that is not written leaves
// the key's own initial setting, as its setter is not called. After "ON UPDATE CASCADE" a second
// ON UPDATE fails the first test and raises 11473, asking for DELETE.
void TTesselDDLTableManipulation::ParseForeignKeyActions(TTesselConstraintDefForeignKey& key) {
  bool on_update = false;
  bool on_delete = false;
  while (IsWord(c::kOn)) {
    ExpectNextToken();
    const bool second = on_update || on_delete;
    if (IsWord(w::kUpdate) && !on_update) {
      on_update = true;
      key.SetOnUpdate(ParseReferentialAction());
    } else if (IsWord(c::kDelete) && !on_delete) {
      on_delete = true;
      key.SetOnDelete(ParseReferentialAction());
    } else if (!second) {
      RaiseExpected(kForeignKeyFirstOn11472, "UPDATE or DELETE");
    } else {
      RaiseExpected(kForeignKeySecondOn11473, on_update ? "DELETE" : "UPDATE");
    }
  }
}

// Returns one token past the action, where the caller's loop looks for another ON. NO ACTION has a
// value of its own, kTesselActionNoAction, distinct from the kTesselActionNone the variable starts
// with.
std::uint8_t TTesselDDLTableManipulation::ParseReferentialAction() {
  ExpectNextToken();
  std::uint8_t action = kTesselActionNone;
  if (IsWord(c::kCascade)) {
    action = kTesselActionCascade;
  } else if (IsWord(c::kSet)) {
    ExpectNextToken();
    if (IsWord(c::kNull)) {
      action = kTesselActionSetNull;
    } else if (IsWord(c::kDefault)) {
      action = kTesselActionSetDefault;
    } else {
      RaiseExpected(kForeignKeySetAction11474, "NULL or DEFAULT");
    }
  } else if (IsWord(c::kNo)) {
    ExpectNextToken();
    if (!IsWord(c::kAction)) RaiseExpected(kForeignKeyNoAction11475, "ACTION");
    action = kTesselActionNoAction;
  } else {
    RaiseExpected(kForeignKeyAction11476, "CASCADE or SET or NO");
  }
  ReadNextToken();
  return action;
}

TTesselBaseSession& TTesselDDLTableManipulation::TableSession() const {
  // Either the statement's MEMORY word or the context selects the memory database. TableCursor
  // repeats the same condition, and the two must agree, or the cursor would be flagged for a
  // different database than its session.
  return Context().Environment->TableSession(Context().DatabaseName, InMemory() || Context().InMemory);
}

// The cursor comes back unopened and owned by the caller, which creates or deletes the table
// through it.
std::unique_ptr<TTesselLocalCursor> TTesselDDLTableManipulation::TableCursor() const {
  auto cursor = std::make_unique<TTesselLocalCursor>(&TableSession());
  cursor->SetTableName(table_name_);
  cursor->SetInMemory(InMemory() || Context().InMemory);
  return cursor;
}

namespace {

// A name of `prefix`, a random number, drawn again while the indexes hold it.
std::string FreeIndexName(const TTesselIndexDefs& indexes, const std::string& prefix) {
  // The name is compared with the indexes already in the list, so callers must pass the list the
  // new index will join.
  std::string name = AppendRandomNumber(prefix);
  while (indexes.FindIndexDef(name) != nullptr) name = AppendRandomNumber(prefix);
  return name;
}

// Adds an index and a constraint as a pair: the constraint's target name is the index's name, and
// both hold the same columns in the same order. Changing one without the other would break that
// link. The index is unique for a primary key as well.
void AddKeyIndex(TTesselIndexDefs& indexes, TTesselConstraintDefs& constraints, const std::string& name,
                 const std::vector<TTesselIndexField>& keys, bool primary) {
  TTesselIndexDef& index = indexes.AddIndexDef();
  index.SetName(name);
  index.SetPrimary(primary);
  index.SetUnique(true);
  index.SetColumnCount(static_cast<std::int32_t>(keys.size()));
  TTesselConstraintDefUnique& constraint =
      primary ? static_cast<TTesselConstraintDefUnique&>(constraints.AddPrimaryKey()) : constraints.AddUnique();
  constraint.SetName(name);
  constraint.SetTargetName(name);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    TTesselIndexColumn& column = index.GetColumn(static_cast<std::int32_t>(i));
    column.FieldName = keys[i].FieldName;
    column.Descending = keys[i].Descending;
    column.CaseInsensitive = keys[i].CaseInsensitive;
    constraint.Columns().push_back(TTesselConstraintColumn{keys[i].FieldName, -1});
  }
}

}  // namespace

void TTesselDDLTableManipulation::AddPrimaryKeyIndex(TTesselIndexDefs& indexes,
                                                     TTesselConstraintDefs& constraints) const {
  if (primary_key_fields_.empty()) return;
  // A written name is used unchanged. Otherwise the name is built from the columns: keys OrderNo
  // and LineNo give "C_PK$OrderNo$LineNo" followed by a random number.
  std::string name = primary_key_name_;
  if (name.empty()) {
    std::string prefix = "C_PK";
    for (const TTesselIndexField& key : primary_key_fields_) prefix += "$" + key.FieldName;
    name = FreeIndexName(indexes, prefix);
  }
  AddKeyIndex(indexes, constraints, name, primary_key_fields_, true);
}

void TTesselDDLTableManipulation::AddUniqueIndexes(TTesselIndexDefs& indexes,
                                                   TTesselConstraintDefs& constraints) const {
  for (const std::string& column : unique_fields_) {
    // The free name is drawn before AddKeyIndex adds its entry, against a list that already holds
    // the primary key and the earlier unique indexes, so two of these cannot share a name.
    AddKeyIndex(indexes, constraints, FreeIndexName(indexes, "C_Unique$" + column), {TTesselIndexField{column}},
                false);
  }
}

void TTesselDDLTableManipulation::AddForeignKeys(TTesselConstraintDefs& constraints) const {
  for (std::int32_t key_no = 0; key_no < foreign_key_defs_.GetCount(); ++key_no) {
    // Assign fills a new entry in the target list, and the parsed key stays in foreign_key_defs_.
    constraints.AddForeignKey().Assign(foreign_key_defs_.GetItem(key_no));
  }
}

void TTesselDDLTableManipulation::ExecuteCreateTable() {
  // Tested outside the try block, so that an existing table is reported as 30247 itself and not
  // wrapped in 30248.
  if (TableSession().TableExists(table_name_)) {
    throw ETesselException(kCreateTableExists30247, {table_name_});
  }
  try {
    TTesselIndexDefs indexes;
    TTesselConstraintDefs constraints;
    // Keys are added to local lists that start from the parsed constraints, so constraint_defs_
    // does not gain them and a repeated Execute begins from the same definitions.
    constraints.Assign(constraint_defs_);
    AddPrimaryKeyIndex(indexes, constraints);
    AddUniqueIndexes(indexes, constraints);
    AddForeignKeys(constraints);
    std::unique_ptr<TTesselLocalCursor> cursor = TableCursor();
    // The cursor is destroyed at the end of this block; the flag is set before the table is made
    // so that the table outlives it.
    cursor->SetKeepTableOnClose(true);
    cursor->CreateTable(field_defs_, indexes, constraints);
  } catch (const std::exception& error) {
    throw ETesselException(kCreateTableFailed30248, {InnerMessage(error)});
  }
}

void TTesselDDLCreateTable::Parse() {
  if (!ReadNextToken()) RaiseAtPosition(kCreateTableBlank30249);
  ParseTableName();
  ParseColumnDefinitions();
  CheckStatementEnd();
}

void TTesselDDLCreateTable::Execute(bool /*top_level*/, bool /*request_live*/, bool& /*read_only*/) {
  SetRowsAffected(0);
  ExecuteCreateTable();
}

void TTesselDDLDropTable::Parse() {
  if (!ReadNextToken()) RaiseAtPosition(kDropTableBlank30251);
  ParseTableName();
  if (IsWord(c::kCascade) || IsWord(c::kRestrict)) {
    // RESTRICT gives the same false as writing neither word; CASCADE alone passes true to
    // DeleteTable.
    cascade_ = IsWord(c::kCascade);
    ReadNextToken();
  }
  CheckStatementEnd();
}

void TTesselDDLDropTable::Execute(bool /*top_level*/, bool /*request_live*/, bool& /*read_only*/) {
  SetRowsAffected(0);
  // A missing table is no error: the statement ends with zero rows affected, and no cursor is
  // made.
  if (!TableSession().TableExists(table_name_)) return;
  try {
    TableCursor()->DeleteTable(cascade_);
  } catch (const std::exception& error) {
    throw ETesselException(kDropTableFailed30250, {InnerMessage(error)});
  }
}
