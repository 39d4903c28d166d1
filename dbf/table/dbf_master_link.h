// TDbfMasterLink: the link of a DBF detail table to its master. Its field
// text (the detail's MasterFields) is a key expression over the master's
// table, compiled when the link becomes active; the detail turns the value
// it gives for the master's current record into a range on its own index.
#ifndef MIROL_DBF_DBF_MASTER_LINK_H
#define MIROL_DBF_DBF_MASTER_LINK_H

#include <functional>
#include <memory>
#include <string>

#include "dbf/expr/dbf_parser.h"
#include "platform/data/data_source.h"

class TDbfTable;

class TDbfMasterLink : public TDetailDataLink {
 public:
  //! detail must outlive the link.
  explicit TDbfMasterLink(TDbfTable& detail) : detail_(detail) {}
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
  TDbfTable& detail_;
  std::string field_names_;
  std::unique_ptr<TDbfParser> parser_;  // compiled against the master's table file
};

#endif  // MIROL_DBF_DBF_MASTER_LINK_H
