// The editors of the two reference lists, "Сметкоплан" (the chart of
// accounts, ibdsSMETKOPLAN) and "Параграфи" (the current profile's
// paragraph list, ibdsParagrafList), each run under a savepoint of the one
// transaction:
//   1. "savepoint " + SavepointName(now) (app/profiles/new_profile.h);
//   2. the list is read again and its editor shown (ShowReferenceListDialog);
//   3. OK ("Запис"): the pending edit was posted by Accept, and only this
//      savepoint is released ("release savepoint ... only"); Cancel: a
//      pending edit is dropped, "rollback to ..." undoes everything since
//      the savepoint, loads included, and the list is read again so it
//      shows what is left.
// Nothing is committed: edits confirmed inside the profile-settings dialog
// still go when that dialog ends with Cancel.
//
// The editor's load button ("Зареди сметките" / "Зареди параграфите")
// runs LoadChartOfAccounts or LoadParagraphList (app/inputs/chart_of_accounts.h,
// app/inputs/paragraph_list_load.h) under the same savepoint.
//
// Leaving without "Запис" drops every line entered since the editor opened,
// so the editor asks first (kDiscardChangesQuestion, app/ports/ui_port.h)
// when there is anything to drop: a record being edited, or a line posted,
// deleted or loaded.
#ifndef MIROL_APP_REFERENCE_LIST_DIALOG_H
#define MIROL_APP_REFERENCE_LIST_DIALOG_H

#include <cstdint>
#include <functional>
#include <string>

class TDataContext;
class TDataSet;
class TDataSource;
class TDifferenceDialogs;
class TReadDataPort;
enum class TRecordCommand : std::uint8_t;

enum class TReferenceList { kChartOfAccounts, kParagraphList };

class TReferenceListDialog {
 public:
  // module and ui must outlive the dialog. While the dialog exists it
  // counts the list's posts and deletes (its data set's AfterPost and
  // AfterDelete, whose handlers before it keep running and come back after).
  TReferenceListDialog(TDataContext& context, TReadDataPort& ui, TReferenceList list);
  ~TReferenceListDialog();
  TReferenceListDialog(const TReferenceListDialog&) = delete;
  TReferenceListDialog& operator=(const TReferenceListDialog&) = delete;

  TReferenceList List() const { return list_; }
  // "Сметкоплан" or "Параграфи"; the load button's caption.
  const char* Caption() const;
  const char* LoadCaption() const;
  TDataSet& Data();
  TDataSource& Source();
  // A command of the editor's navigator on the list.
  void RunCommand(TRecordCommand command);

  // The load button.
  void Load();
  // "Запис": posts the pending edit (a failure passes to the caller and the
  // editor stays open).
  bool Accept();

  // Whether leaving without "Запис" would drop anything.
  bool HasChanges();

 private:
  TDataContext& context_;
  TReadDataPort& ui_;
  const TReferenceList list_;
  std::function<void(TDataSet&)> after_post_before_;    // the data set's handlers before
  std::function<void(TDataSet&)> after_delete_before_;  // the dialog
  int changes_ = 0;                                     // posts, deletes and loads since the dialog opened
};

// Runs the editor of `list` under its savepoint; true when it ended with OK.
bool EditReferenceList(TDataContext& context, TDifferenceDialogs& dialogs, TReadDataPort& ui, TReferenceList list);

#endif  // MIROL_APP_REFERENCE_LIST_DIALOG_H
