// TDbfMasterLink: the link of a DBF detail table to its master. Its field
// text (the detail's MasterFields) is a key expression over the master's
// table, compiled when the link becomes active; the detail turns the value
// it gives for the master's current record into a range on its own index.
//
// The link sees its detail as a data set and its master through
// TDbfLinkMaster, the little of a DBF table an expression over it needs.
#ifndef MIROL_DBF_DBF_MASTER_LINK_H
#define MIROL_DBF_DBF_MASTER_LINK_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/data/data_source.h"

class TDbfParser;
class TExprFieldSource;

//! What the link reads of a master that is a DBF table (TDbfTable is one):
//! the fields its expression names and the current record's bytes. A
//! master of another kind gives the link no expression.
class TDbfLinkMaster {
 public:
  //! The master's fields; null while it has no file open.
  virtual const TExprFieldSource* LinkFieldSource() const = 0;
  //! The master's current record, null when there is none.
  virtual const uint8_t* LinkRecord() const = 0;

 protected:
  ~TDbfLinkMaster() = default;
};

class TDbfMasterLink : public TDetailDataLink {
 public:
  //! detail must outlive the link.
  explicit TDbfMasterLink(TDataSet& detail);
  ~TDbfMasterLink() override;

  TDataSet* DetailDataSet() const override;
  const std::string& FieldNames() const { return field_names_; }
  //! Stores the expression and activates the link anew.
  void SetFieldNames(std::string names);
  //! The compiled master expression; null while inactive, without an
  //! expression, or when the master is not a DBF table.
  TDbfParser* Parser() const { return parser_.get(); }
  //! The master's current record, null when there is none.
  const uint8_t* MasterRecord() const;

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  TDataSet& detail_;
  std::string field_names_;
  std::unique_ptr<TDbfParser> parser_;  // compiled against the master's table file
};

#endif  // MIROL_DBF_DBF_MASTER_LINK_H
