// The audit header; see audit_fields.h.
#include "app/parts/audit_fields.h"

#include <array>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/period_data.h"
#include "app/parts/profile_data.h"
#include "app/data/stored_text.h"
#include "app/util/rtf_text.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_dataset.h"

namespace {

using T = TFieldType;

// This table drives both the data set's fields (AddFields) and the edits of the page (FieldEdits).
// An entry with a caption turns up on the page in the position it has here, so moving entries
// moves the edits. A new column also has to go into the select, insert and update texts below.
constexpr std::array kAuditFields = {
    TFieldSpec{"AF_ID", T::ftInteger, 0, {}, TFieldKind::fkData, true},
    TFieldSpec{"PERIOD_ID", T::ftInteger},
    TFieldSpec{"PROFILE_ID", T::ftInteger},
    TFieldSpec{"AF_FILE_NUMBER", T::ftString, 20, "№ на текущо одитно  досие"},
    TFieldSpec{"AF_RDI_NUMBER", T::ftString, 20, "№ РД-И-"},
    TFieldSpec{"AF_AUDITED_ENTITY_NAME", T::ftString, 150, "Наименование на одитирания обект"},
    TFieldSpec{"AF_CREATED_BY", T::ftString, 150, "Съставил"},
    TFieldSpec{"AF_CREATED_DATE", T::ftDate, 0, "Дата на съставяне"},
    TFieldSpec{"AF_REVIEWED_BY", T::ftString, 150, "Проверил"},
    TFieldSpec{"AF_REVIEWER_DATE", T::ftDate, 0, "Дата на проверка"},
    TFieldSpec{"AF_ENTITYS_REVIEWER_NAME", T::ftString, 150, "Потвърдил от одитирания обект"},
    TFieldSpec{"AF_ENTITYS_REVIEWER_POS", T::ftString, 150, "Длъжност"},
    TFieldSpec{"AF_FINAL_CONCLUSION", T::ftMemo, 0, "Заключение"},
};

// Both parameters are filled by the BeforeOpen handler in SetUp. While either is null, the
// comparison with = is true for no line, so the data set opens empty.
constexpr std::string_view kSelectSql =
    "select first 1 AF_ID, PERIOD_ID, PROFILE_ID, AF_FILE_NUMBER, AF_RDI_NUMBER,\n"
    "  AF_AUDITED_ENTITY_NAME, AF_CREATED_BY, AF_CREATED_DATE, AF_REVIEWED_BY, AF_REVIEWER_DATE,\n"
    "  AF_ENTITYS_REVIEWER_NAME, AF_ENTITYS_REVIEWER_POS, AF_FINAL_CONCLUSION\n"
    "from AUDIT_FIELDS where PROFILE_ID = :profile_id and PERIOD_ID = :PERIOD_ID\n"
    "order by AF_ID";
constexpr std::string_view kInsertSql =
    "insert into AUDIT_FIELDS (AF_ID, PERIOD_ID, PROFILE_ID, AF_FILE_NUMBER, AF_RDI_NUMBER,\n"
    "  AF_AUDITED_ENTITY_NAME, AF_CREATED_BY, AF_CREATED_DATE, AF_REVIEWED_BY, AF_REVIEWER_DATE,\n"
    "  AF_ENTITYS_REVIEWER_NAME, AF_ENTITYS_REVIEWER_POS, AF_FINAL_CONCLUSION)\n"
    "values (:AF_ID, :PERIOD_ID, :PROFILE_ID, :AF_FILE_NUMBER, :AF_RDI_NUMBER,\n"
    "  :AF_AUDITED_ENTITY_NAME, :AF_CREATED_BY, :AF_CREATED_DATE, :AF_REVIEWED_BY, :AF_REVIEWER_DATE,\n"
    "  :AF_ENTITYS_REVIEWER_NAME, :AF_ENTITYS_REVIEWER_POS, :AF_FINAL_CONCLUSION)";
// The line is found by :OLD_AF_ID, the key it had before the edit, because the statement writes
// AF_ID as well.
constexpr std::string_view kModifySql =
    "update AUDIT_FIELDS set AF_ID = :AF_ID, PERIOD_ID = :PERIOD_ID, PROFILE_ID = :PROFILE_ID,\n"
    "  AF_FILE_NUMBER = :AF_FILE_NUMBER, AF_RDI_NUMBER = :AF_RDI_NUMBER,\n"
    "  AF_AUDITED_ENTITY_NAME = :AF_AUDITED_ENTITY_NAME, AF_CREATED_BY = :AF_CREATED_BY,\n"
    "  AF_CREATED_DATE = :AF_CREATED_DATE, AF_REVIEWED_BY = :AF_REVIEWED_BY,\n"
    "  AF_REVIEWER_DATE = :AF_REVIEWER_DATE, AF_ENTITYS_REVIEWER_NAME = :AF_ENTITYS_REVIEWER_NAME,\n"
    "  AF_ENTITYS_REVIEWER_POS = :AF_ENTITYS_REVIEWER_POS, AF_FINAL_CONCLUSION = :AF_FINAL_CONCLUSION\n"
    "where AF_ID = :OLD_AF_ID";
constexpr std::string_view kDeleteSql = "delete from AUDIT_FIELDS where AF_ID = :OLD_AF_ID";

}  // namespace

// source_ is built from dataset_, so dataset_ has to stay declared before it in the class. SetUp
// comes last because it needs the finished data set and reaches through parts_ to the profile and
// period data sets.
TAuditFields::TAuditFields(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts)
    : database_(database),
      current_(current),
      parts_(parts),
      dataset_(std::make_unique<TFbDataSet>(database.Transaction())),
      source_(std::make_unique<TDataSource>(dataset_.get())) {
  source_->SetName("dsAuditFields");
  SetUp();
}

// Defined here because the header only declares TFbDataSet and TDataSource, and unique_ptr needs
// the complete types to delete them.
TAuditFields::~TAuditFields() = default;

TDataSet& TAuditFields::ibdsAuditFields() { return *dataset_; }

void TAuditFields::SetUp() {
  TFbDataSet& audit = *dataset_;
  audit.SetName("ibdsAuditFields");
  audit.SetSelectSQL(kSelectSql);
  audit.SetInsertSQL(kInsertSql);
  audit.SetModifySQL(kModifySql);
  audit.SetDeleteSQL(kDeleteSql);
  audit.SetGeneratorField("AF_ID", "GEN_AUDIT_FIELDS_ID");
  AddFields(audit, kAuditFields);
  AddHandler(audit.BeforeOpen, [this](TDataSet&) {
    TParam& profile = dataset_->ParamByName("profile_id");
    TParam& period = dataset_->ParamByName("PERIOD_ID");
    // Cleared first, so that a key left from an earlier open can't select a line when the profile
    // or the period is now missing.
    profile.Clear();
    period.Clear();
    if (current_.CurrentProfile()) profile.SetAsLargeInt(current_.CurrentProfile()->id);
    if (current_.CurrentPeriod() != nullptr) period.SetAsLargeInt(current_.CurrentPeriod()->id);
  });
  // A header without both keys would be stored where no dialog shows it, and
  // a second one for a profile and period would never be shown.
  AddHandler(audit.BeforeInsert, [this](TDataSet& dataset) {
    // The select brings at most one line, so IsEmpty is enough to tell whether this profile and
    // period already have a header.
    if (!CanEdit() || !dataset.IsEmpty()) Abort();
  });
  AddHandler(audit.BeforeEdit, [this](TDataSet&) {
    if (!CanEdit()) Abort();
  });
  AddHandler(audit.OnNewRecord, [this](TDataSet& dataset) {
    // Both are used without a check because BeforeInsert has run by now and abandons the insert
    // unless CanEdit found a profile and a period.
    dataset.FieldByName("PROFILE_ID").SetAsLargeInt(current_.CurrentProfile()->id);
    dataset.FieldByName("PERIOD_ID").SetAsLargeInt(current_.CurrentPeriod()->id);
  });

  // Following the profile and the period: the module's own handlers, which
  // take the new current profile and period, were added before these.
  TDataSet& profile = parts_.ProfileData().ibdsProfile();
  AddHandler(profile.AfterOpen, [this](TDataSet&) { Reopen(); });
  AddHandler(profile.BeforeClose, [this](TDataSet&) {
    if (dataset_->Active()) {
      dataset_->Cancel();
      dataset_->Close();
    }
  });
  TDataSet& periods = parts_.PeriodData().ibdsPeriod();
  for (TDataSetNotifyEvent* event : {&periods.AfterOpen, &periods.AfterScroll, &periods.AfterPost}) {
    AddHandler(*event, [this](TDataSet&) {
      // The periods may open or move while the profile is still closed. Nothing is read then; the
      // profile's own AfterOpen does it later.
      if (parts_.ProfileData().ibdsProfile().Active()) Reopen();
    });
  }
}

bool TAuditFields::CanEdit() const {
  // The data set must be open too, so after Reopen has closed it for a missing key, StartEditing
  // and the two Before handlers refuse as well.
  return current_.CurrentProfile().has_value() && current_.CurrentPeriod() != nullptr && dataset_->Active();
}

void TAuditFields::Reopen() {
  TFbDataSet& audit = *dataset_;
  // Cancelled before either way out below, so an edit begun under the old profile or period is not
  // carried into the close or the new read.
  if (audit.Active()) audit.Cancel();
  if (!database_.DatabaseOpen() || !current_.CurrentProfile() || current_.CurrentPeriod() == nullptr) {
    audit.Close();
    return;
  }
  ::Reopen(audit);
}

std::vector<TAuditFieldEdit> TAuditFields::FieldEdits() {
  std::vector<TAuditFieldEdit> edits;
  // The keys have no caption; the names and captions are literals, so their
  // texts end in a null.
  for (const TFieldSpec& field : kAuditFields) {
    // Three keys and the conclusion drop out, which leaves nine of the thirteen entries. The name
    // is a string_view, so this compares characters, not pointers.
    if (field.label.empty() || field.name == kAuditConclusionField) continue;
    edits.push_back({field.name.data(), field.label.data(), field.type == T::ftDate ? 0 : field.size});
  }
  return edits;
}

std::string TAuditFields::Text(const char* field_name) {
  TFbDataSet& audit = *dataset_;
  if (!audit.Active() || audit.IsEmpty()) return {};
  return FieldText(audit.FieldByName(field_name));
}

std::string TAuditFields::ConclusionText() {
  TFbDataSet& audit = *dataset_;
  if (!audit.Active() || audit.IsEmpty()) return {};
  // Rich text is reduced to plain text while still in the stored encoding; the conversion to UTF-8
  // comes last.
  return StoredToUtf8(RichTextToPlain(audit.FieldByName("AF_FINAL_CONCLUSION").AsString()));
}

// Brings the data set into insert or edit state, or leaves it there, so a run of SetText calls
// fills one pending record. CanEdit is asked first, which gives the caller a plain false where the
// Before handlers would abort.
bool TAuditFields::StartEditing() {
  TFbDataSet& audit = *dataset_;
  if (!CanEdit()) return false;
  if (IsEditing(audit)) return true;
  // With no line yet, Append starts one and OnNewRecord gives it the profile's and period's keys;
  // otherwise the existing line is edited.
  if (audit.IsEmpty()) {
    audit.Append();
  } else {
    audit.Edit();
  }
  return IsEditing(audit);
}

bool TAuditFields::SetText(const char* field_name, const std::string& utf8_text) {
  TField& field = dataset_->FieldByName(field_name);
  // Only the pending record changes here. Nothing is posted, so a later Cancel, or a Reopen for
  // another period, drops the text.
  if (!StartEditing()) return false;
  if (utf8_text.empty()) {
    // Emptied text is stored as null, also for a date field, which has no empty text to hold.
    field.Clear();
  } else {
    EditFieldText(field, utf8_text);
  }
  return true;
}
