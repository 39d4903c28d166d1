// TIndexDefs: the index definitions a data set reports or is given (name,
// fields as "A;B", options, expression). Names and field lists are compared
// without regard to (ASCII) case.
#ifndef MIROL_PLATFORM_INDEX_DEFS_H
#define MIROL_PLATFORM_INDEX_DEFS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/enum_set.h"

enum class TIndexOption : uint8_t {
  ixPrimary,
  ixUnique,
  ixDescending,
  ixCaseInsensitive,
  ixExpression,
  ixNonMaintained,
};
using TIndexOptions = TEnumSet<TIndexOption>;

class TIndexDef {
 public:
  TIndexDef(std::string name, std::string fields, TIndexOptions options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  //! Field names separated by ";".
  const std::string& Fields() const { return fields_; }
  void SetFields(std::string fields) { fields_ = std::move(fields); }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions options) { options_ = options; }
  //! The key expression of an ixExpression index.
  const std::string& Expression() const { return expression_; }
  void SetExpression(std::string expression) { expression_ = std::move(expression); }
  //! Fields sorted descending, separated by ";".
  const std::string& DescFields() const { return desc_fields_; }
  void SetDescFields(std::string fields) { desc_fields_ = std::move(fields); }
  //! Fields compared without regard to case, separated by ";".
  const std::string& CaseInsFields() const { return case_ins_fields_; }
  void SetCaseInsFields(std::string fields) { case_ins_fields_ = std::move(fields); }
  //! The file that holds the index, where the data set keeps indexes in files.
  const std::string& Source() const { return source_; }
  void SetSource(std::string source) { source_ = std::move(source); }

 private:
  std::string name_;
  std::string fields_;
  TIndexOptions options_;
  std::string expression_;
  std::string desc_fields_;
  std::string case_ins_fields_;
  std::string source_;
};

class TIndexDefs {
 public:
  TIndexDefs() = default;
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  //! Appends a definition; a taken name raises "Duplicate index name '%s'".
  TIndexDef& Add(std::string name, std::string fields, TIndexOptions options = {});
  void Clear();
  void Assign(const TIndexDefs& source);
  //! Removes the definition at index. REQUIRES: 0 <= index < Count().
  void Delete(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef& operator[](int index) { return *items_[static_cast<size_t>(index)]; }
  const TIndexDef& operator[](int index) const { return *items_[static_cast<size_t>(index)]; }
  int IndexOf(std::string_view name) const;
  TIndexDef* FindDef(std::string_view name);
  //! Raises EDatabaseError "Index '%s' not found" when absent.
  TIndexDef& Find(std::string_view name);
  //! The first index (not an expression index, case-insensitive exactly when
  //! the flag says so) whose fields are `fields` ("A;B"); failing that, the
  //! first whose leading fields they are; nullptr when none.
  TIndexDef* GetIndexForFields(std::string_view fields, bool case_insensitive);
  //! As GetIndexForFields, raising "No index for fields '%s'" when none.
  TIndexDef& FindIndexForFields(std::string_view fields);

  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }

 private:
  std::vector<std::unique_ptr<TIndexDef>> items_;
  bool updated_ = false;
};

//! Splits "A;B; C" into its names, blanks around each name removed, empty
//! names dropped.
std::vector<std::string> SplitFieldNames(std::string_view names);

#endif  // MIROL_PLATFORM_INDEX_DEFS_H
