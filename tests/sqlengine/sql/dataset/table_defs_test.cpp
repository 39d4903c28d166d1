// Conversions between the framework's field and index definitions, the
// advanced and foreign-key definitions and the engine's schema definitions.
#include <gtest/gtest.h>

#include "sqlengine/sql/dataset/table_defs.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

// Takes two columns to advanced definitions and back. The source carries no autoincrement step or
// BLOB block size, so 1 and 102400 must come from the conversion's defaults.
TEST(TableDefsTest, FieldDefinitionBecomesAnAdvancedDefinitionWithDefaults) {
  TFieldDefs defs;
  defs.Add("Shif", TFieldType::ftString, 20, false);
  defs.Add("Val", TFieldType::ftCurrency, 0, true);
  TTesselAdvFieldDefs adv;
  FieldDefsToAdvFieldDefs(defs, adv);
  ASSERT_EQ(adv.Count(), 2);
  EXPECT_EQ(adv.GetItem(0).FieldType, TTesselFieldType::aftVarchar);
  EXPECT_EQ(adv.GetItem(0).Size, 20);
  EXPECT_FALSE(adv.GetItem(0).Required);
  EXPECT_EQ(adv.GetItem(0).AutoincIncrement, 1);
  EXPECT_EQ(adv.GetItem(0).BlobBlockSize, 102400);
  EXPECT_EQ(adv.GetItem(1).FieldType, TTesselFieldType::aftCurrency);
  EXPECT_TRUE(adv.GetItem(1).Required);

  TFieldDefs back;
  AdvFieldDefsToFieldDefs(adv, back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].DataType(), TFieldType::ftString);
  EXPECT_TRUE(back[1].Required());

  TFieldDefs unknown;
  // A BCD column has no advanced counterpart here, so the conversion throws instead of choosing a
  // near type.
  unknown.Add("B", TFieldType::ftBCD, 2);
  EXPECT_THROW(FieldDefsToAdvFieldDefs(unknown, adv), ETesselException);
}

// Expects the constraints in a fixed order: NOT NULL from the required Id, a check from Amount's
// bound, then the primary key from the index list.
TEST(TableDefsTest, ConstraintsFollowRequiredColumnsBoundsAndIndexesUnlessTemporary) {
  TTesselAdvFieldDefs adv;
  TTesselAdvFieldDef& id = adv.Add();
  id.Name = "Id";
  id.FieldType = TTesselFieldType::aftInteger;
  id.Required = true;
  TTesselAdvFieldDef& amount = adv.Add();
  amount.Name = "Amount";
  amount.FieldType = TTesselFieldType::aftDouble;
  amount.MaxValue.SetAsDouble(100);
  amount.BlobCompressionAlgorithm = 7;
  TTesselIndexDefs indexes;
  TTesselIndexDef& primary = indexes.AddIndexDef();
  primary.SetName("PK");
  primary.SetPrimary(true);
  primary.SetColumnCount(1);
  primary.GetColumn(0).FieldName = "Id";
  // This index is neither primary nor unique, so it adds no constraint and the count below stays
  // at 3.
  indexes.AddIndexDef().SetName("Plain");

  TTesselFieldDefs fields;
  TTesselConstraintDefs constraints;
  AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);
  ASSERT_EQ(fields.GetCount(), 2);
  EXPECT_EQ(fields.GetItem(1).BlobCompressionAlgorithm(), 0);  // an unknown code is none
  ASSERT_EQ(constraints.GetCount(), 3);
  EXPECT_EQ(constraints.GetItem(0).Kind(), TTesselConstraintKind::ckNotNull);
  EXPECT_EQ(constraints.GetItem(0).TargetName(), "Id");
  // The cast relies on the order above: item 1 must be the check. One bound is enough to make it,
  // and the bound that was not set stays null.
  const auto& check = static_cast<const TTesselConstraintDefCheck&>(constraints.GetItem(1));
  EXPECT_EQ(check.Kind(), TTesselConstraintKind::ckCheck);
  EXPECT_TRUE(check.MinValue().IsNull());
  EXPECT_EQ(check.MaxValue().GetAsDouble(), 100);
  EXPECT_EQ(constraints.GetItem(2).Kind(), TTesselConstraintKind::ckPrimaryKey);
  EXPECT_EQ(constraints.GetItem(2).Name(), "PK");

  // The list still holds the three constraints of the first call, so a count of 0 shows that the
  // temporary case also clears old entries.
  AdvFieldDefsToEngineDefs(adv, fields, indexes, true, constraints);
  EXPECT_EQ(constraints.GetCount(), 0);
}

TEST(TableDefsTest, IndexDefinitionsSplitTheirListsAndComeBackWithUniqueAndPrimaryOnly) {
  TFieldDefs defs;
  defs.Add("name", TFieldType::ftString, 10);
  defs.Add("city", TFieldType::ftString, 10);
  TTesselAdvFieldDefs adv;
  TTesselIndexDef index;
  // The case-insensitive list names a subset of the index columns and matches them without regard
  // to case: "CITY" marks only column 1, "city".
  BuildEngineIndexDef(index, "ByPlace", "name, city", TIndexOptions{TIndexOption::ixUnique}, "", "CITY", defs, adv);
  ASSERT_EQ(index.GetColumnCount(), 2);
  EXPECT_EQ(index.GetColumn(0).FieldName, "name");
  EXPECT_FALSE(index.GetColumn(0).CaseInsensitive);
  EXPECT_TRUE(index.GetColumn(1).CaseInsensitive);
  EXPECT_TRUE(index.Unique());

  TTesselIndexDef descending;
  // With an empty list of descending fields, the descending option applies to the index's column,
  // which the check of DescFields below confirms.
  BuildEngineIndexDef(descending, "Desc", "city", TIndexOptions{TIndexOption::ixDescending,
                                                                TIndexOption::ixPrimary}, "", "", defs, adv);
  TTesselIndexDefs engine;
  engine.AddIndexDef().Assign(index);
  engine.AddIndexDef().Assign(descending);
  TIndexDefs back;
  EngineIndexDefsToIndexDefs(engine, back);
  ASSERT_EQ(back.Count(), 2);
  // The way back joins names with a semicolon, although the source list used a comma and a blank.
  EXPECT_EQ(back[0].Fields(), "name;city");
  EXPECT_EQ(back[0].CaseInsFields(), "city");
  EXPECT_TRUE(back[0].Options() == TIndexOptions{TIndexOption::ixUnique});
  // The descending option does not come back as an option; the direction survives only in the list
  // of descending fields.
  EXPECT_TRUE(back[1].Options() == TIndexOptions{TIndexOption::ixPrimary});
  EXPECT_EQ(back[1].DescFields(), "city");

  // Each call breaks one rule: no index name, no fields, then a field that is not among the
  // definitions. The codes differ, so an empty list is told apart from an unknown name.
  TTesselIndexDef refused;
  EXPECT_TESSEL_ERROR(BuildEngineIndexDef(refused, "", "name", {}, "", "", defs, adv), 20048,
                      "Invalid index name ''");
  EXPECT_TESSEL_ERROR(BuildEngineIndexDef(refused, "X", "", {}, "", "", defs, adv), 20049,
                      "Cannot find index field ''");
  EXPECT_TESSEL_ERROR(BuildEngineIndexDef(refused, "X", "zip", {}, "", "", defs, adv), 20050,
                      "Cannot find index field 'zip'");
}

TEST(TableDefsTest, FieldListsSplitAtSemicolonsAndCommas) {
  // Blanks after a separator are dropped, and both separators may be mixed in one list.
  EXPECT_EQ(SplitFieldList("a; b, c"), (std::vector<std::string>{"a", "b", "c"}));
  // Empty text gives no names at all, not one empty name.
  EXPECT_EQ(SplitFieldList(""), std::vector<std::string>{});
}

TEST(TableDefsTest, ForeignKeysConvertBothWaysAndNeedColumns) {
  TTesselForeignKeyDefs keys;
  TTesselForeignKeyDef& key = keys.Add();
  key.Name = "FkCust";
  key.ReferencedTableName = "Customers";
  key.Fields = "Cust;Branch";
  key.OnDelete = 1;
  // Lookup ignores case and returns the stored definition itself, so the addresses are equal. A
  // missing name gives -1, and an index past the end gives null instead of an error.
  EXPECT_EQ(keys.FindByName("FKCUST"), &key);
  EXPECT_EQ(keys.IndexOfName("none"), -1);
  EXPECT_EQ(keys.GetItem(5), nullptr);

  TTesselConstraintDefs constraints;
  ForeignKeyDefsToConstraints(keys, constraints);
  ASSERT_EQ(constraints.GetCount(), 1);
  TTesselForeignKeyDefs back;
  ConstraintsToForeignKeyDefs(constraints, back);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetItem(0)->Fields, "Cust;Branch");
  EXPECT_EQ(back.GetItem(0)->OnDelete, 1);
  // The old name matches without regard to case, and the new one is stored as written.
  RenameReferencedTable("customers", "Clients", back);
  EXPECT_EQ(back.GetItem(0)->ReferencedTableName, "Clients");

  // The name and the referenced table are filled in, so the missing columns are the only reason
  // for the refusal.
  TTesselForeignKeyDef empty;
  empty.Name = "Fk";
  empty.ReferencedTableName = "T";
  TTesselConstraintDefForeignKey constraint;
  EXPECT_TESSEL_ERROR(ForeignKeyDefToConstraint(empty, constraint), 11418,
                      "Error - no columns specified in foreign key definition, key name = Fk, "
                      "reference table name = T");
}

TEST(TableDefsTest, AdvancedDefinitionsAreFoundAndDeletedByName) {
  TTesselAdvFieldDefs adv;
  adv.Add().Name = "Code";
  adv.Add().Name = "Text";
  // Only this column is a varchar, so deleting it below must turn HasVarcharFields back to false.
  adv.GetItem(1).FieldType = TTesselFieldType::aftVarchar;
  EXPECT_TRUE(adv.HasVarcharFields());
  EXPECT_EQ(adv.FindByName("code"), &adv.GetItem(0));
  adv.DeleteByName("TEXT");
  EXPECT_EQ(adv.Count(), 1);
  EXPECT_FALSE(adv.HasVarcharFields());
  // The column is already gone, so a second deletion raises an error that quotes the name as the
  // caller wrote it.
  EXPECT_TESSEL_ERROR(adv.DeleteByName("Text"), 30349, "Field 'Text' not found");
}
