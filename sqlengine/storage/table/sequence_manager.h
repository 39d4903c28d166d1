// TTesselBaseSequenceManager: the sequences of a table, one per AutoInc
// column, and the values they hand out. A session remembers the last value
// it drew from each sequence (by the sequence's name).
//
// Errors (ETesselException): 30013 / 30010 / 30011 "Sequence #%d not
// found" (GetSequence / GetNextValue / GetLastValue), 30012 "No
// SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
// 30009 "Sequence '%s' overflow" from the sequence itself.
//
// Ownership: the manager owns its definitions; the database must outlive
// it. Thread safety: none; the table's lock covers it.
#ifndef MIROL_SQLENGINE_STORAGE_SEQUENCE_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_SEQUENCE_MANAGER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sqlengine/storage/schema/def_lists.h"

class TTesselBaseSession;
class TTesselTableCatalog;

class TTesselBaseSequenceManager {
 public:
  explicit TTesselBaseSequenceManager(TTesselTableCatalog* database) : database_(database) {}
  TTesselBaseSequenceManager(const TTesselBaseSequenceManager&) = delete;
  TTesselBaseSequenceManager& operator=(const TTesselBaseSequenceManager&) = delete;
  virtual ~TTesselBaseSequenceManager() = default;

  virtual TTesselSequenceDef& GetSequence(std::int32_t sequence_id);
  // The next value; the session (when given) keeps it as its last value of
  // the sequence.
  virtual std::int64_t GetNextValue(TTesselBaseSession* session, std::int32_t sequence_id);
  virtual std::int64_t GetLastValue(TTesselBaseSession* session, std::int32_t sequence_id);

  // "$S_Autoinc$" + table + "$" + column, with a random number below 65535
  // while a sequence of that name exists here or `taken_elsewhere` says the
  // name is used (sessions keep their last values by sequence name, so a
  // name must not serve two sequences of one database).
  std::string MakeSequenceName(std::string_view table_name, std::string_view column_name,
                               const std::function<bool(const std::string&)>& taken_elsewhere = {}) const;

  TTesselSequenceDefs& SequenceDefs() { return sequences_; }
  const TTesselSequenceDefs& SequenceDefs() const { return sequences_; }
  TTesselTableCatalog* Database() const { return database_; }

 private:
  TTesselSequenceDef* FindSequence(std::int32_t sequence_id) const;

  TTesselSequenceDefs sequences_;
  TTesselTableCatalog* database_;  // not owned
};

#endif  // MIROL_SQLENGINE_STORAGE_SEQUENCE_MANAGER_H
