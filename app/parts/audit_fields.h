// The audit header of the current profile and period (the working-paper
// header an auditor fills in on the settings dialog's page "Одит"):
// ibdsAuditFields on AUDIT_FIELDS with its source dsAuditFields.
//
// The data set holds at most one line: the profile's and period's line with
// the lowest AF_ID (a database written elsewhere may hold more; only that
// one is shown and edited). Its insert and update statements write all
// thirteen columns; it deletes by AF_ID; a new line takes its key from
// GEN_AUDIT_FIELDS_ID and the current profile's and period's keys.
//
// Rules:
//   - it follows the current profile and period by itself: it is read again
//     whenever the profile opens and whenever another period becomes
//     current, and closed with the profile; a pending edit is dropped then
//     (the header is only edited in the settings dialog, whose OK posts it
//     and whose Cancel drops it before either can change);
//   - without a current profile or period it cannot be edited or inserted
//     (abandoned silently), so no line without keys is ever stored;
//   - when the line exists, no second one is inserted (abandoned silently);
//   - AF_FINAL_CONCLUSION is plain text. A stored value that is rich text
//     (begins with "{\rtf", written by another program) is shown by
//     ConclusionText as its plain text; storing the edited text replaces it.
//
// Lifetime: owned by the main module, after its profile and period data
// sets, whose events it listens to.
#ifndef MIROL_APP_AUDIT_FIELDS_H
#define MIROL_APP_AUDIT_FIELDS_H

#include <memory>
#include <string>
#include <vector>

class TCurrentContext;
class TDataSet;
class TDataSource;
class TDatabaseContext;
class TFbDataSet;
class TPartsContext;

// A short field of the header as the page "Одит" edits it: the field's
// name, its caption (UTF-8) and its length in characters, 0 for a date.
struct TAuditFieldEdit {
  const char* field;
  const char* caption;
  int size;
};

// The conclusion, a text of any length (ConclusionText, SetText).
inline constexpr const char* kAuditConclusionField = "AF_FINAL_CONCLUSION";

class TAuditFields {
 public:
  // The header's short fields in the order of the page.
  static std::vector<TAuditFieldEdit> FieldEdits();

  // The parts' profile and period data sets must exist, and the views
  // outlive this.
  explicit TAuditFields(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts);
  ~TAuditFields();
  TAuditFields(const TAuditFields&) = delete;
  TAuditFields& operator=(const TAuditFields&) = delete;

  TDataSet& ibdsAuditFields();
  TDataSource& dsAuditFields() { return *source_; }

  // A current profile and period exist: the header may be edited.
  bool CanEdit() const;
  // Reads the line of the current profile and period (closes the data set
  // when either is missing).
  void Reopen();

  // The stored text of a short field (UTF-8); empty when there is no line.
  std::string Text(const char* field_name);
  // The conclusion as the editor shows it (UTF-8): stored rich text as its
  // plain text.
  std::string ConclusionText();
  // Stores edited text (UTF-8) into the line, starting it when there is
  // none; false when the header cannot be edited now.
  bool SetText(const char* field_name, const std::string& utf8_text);

 private:
  void SetUp();
  bool StartEditing();

  TDatabaseContext& database_;
  TCurrentContext& current_;
  TPartsContext& parts_;
  std::unique_ptr<TFbDataSet> dataset_;
  std::unique_ptr<TDataSource> source_;
};

#endif  // MIROL_APP_AUDIT_FIELDS_H
