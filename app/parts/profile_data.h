// The profile data sets of the main window:
//   - ibqProfile: PROFILE_NAME and PROFILE_ID of every profile, newest
//     (highest key) first; the tab bar is built from it.
//   - ibdsProfile: the current profile with every PROFILE column, chosen by
//     the key kept with the selected tab (parameter PROFILE_ID), not by its
//     name, so two profiles of one name never open or edit each other. It
//     writes every column but CONTROL and PROFILE_TSTAMP, and takes a new key
//     from GEN_PROFILE_ID.
//
// Rules of ibdsProfile:
//   - B3_DATA_TYPE set to "B3" makes PARAGRAF_TYPE "\d{3,4}", to "BO3"
//     "\d{1,2}-\d{1,2}"; other values leave it. On saving, the database's
//     trigger sets the stored pattern for both kinds.
//   - A name that another profile already has is refused when the profile
//     is saved: kDuplicateProfileName + the name (error box) and the post is
//     abandoned silently, the edit staying open.
//
// The part owns the profile data sets; the module's own handlers (the
// selected tab's key, the current-profile snapshot, the input paths) are
// added by TMainModule.
#ifndef MIROL_APP_PROFILE_DATA_H
#define MIROL_APP_PROFILE_DATA_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/parts/data_part.h"

class TDataSet;
class TDataSource;
class TDatabaseContext;
class TFbDataSet;
class TFbQuery;
class TFbTransaction;
class TUiPort;

inline constexpr const char* kDuplicateProfileName = "Вече има профил с име: ";
inline constexpr const char* kParagrafTypeB3 = "\\d{3,4}";
inline constexpr const char* kParagrafTypeBO3 = "\\d{1,2}-\\d{1,2}";

class TProfileData : public TDataPart {
 public:
  // `transaction` must outlive the part.
  explicit TProfileData(TFbTransaction& transaction);
  ~TProfileData() override;
  TProfileData(const TProfileData&) = delete;
  TProfileData& operator=(const TProfileData&) = delete;

  TFbQuery& ibqProfile() { return *ibq_profile_; }
  TFbDataSet& ibdsProfile() { return *ibds_profile_; }
  TDataSource& dsProfile() { return *ds_profile_; }

  // ibdsProfile; ibqProfile is read for the tabs and closed again.
  std::vector<TDataSet*> DataSets() override;
  std::vector<TDataSet*> EditedDataSets() override;

 private:
  std::unique_ptr<TFbQuery> ibq_profile_;
  std::unique_ptr<TFbDataSet> ibds_profile_;
  std::unique_ptr<TDataSource> ds_profile_;
};

// `port` and `database` must outlive the part.
void SetUpProfileData(TProfileData& data, TUiPort& port, TDatabaseContext& database);

// Whether a profile other than `except_key` has the name (WIN1251 text,
// compared as the database compares text: trailing blanks do not count).
bool ProfileNameTaken(TFbTransaction& transaction, std::string_view ansi_name, std::optional<std::int64_t> except_key);

#endif  // MIROL_APP_PROFILE_DATA_H
