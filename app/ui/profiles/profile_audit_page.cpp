// The page "Одит"; see profile_audit_page.h.
#include "app/ui/profiles/profile_audit_page.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/parts/audit_fields.h"
#include "app/errors/error_text.h"
#include "app/ui/profiles/settings_page_parts.h"

namespace {

// Builds an editor for each audit field and passes its changes to the audit object, so the page
// keeps no values of its own. Typing in a text field or finishing a date leads to TextChanged,
// which stores the text through audit_. When nothing was stored, TextChanged calls Fill, which
// loads the editors from audit_ again. filling_ keeps the two directions apart: the change signals
// raised by Fill itself are dropped.
constexpr int kDateEditWidth = 140;

}  // namespace

TProfileAuditPage::TProfileAuditPage(TAuditFields& audit, TUiPort& port, QWidget* parent)
    : QWidget(parent), audit_(audit), port_(port) {
  setObjectName("tsAudit");
  auto* form = new QFormLayout(this);
  for (const TAuditFieldEdit& editor : TAuditFields::FieldEdits()) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(editor.field);
    // The connections and edits_ keep this bare pointer, so the field's name must live as long as
    // the page.
    const char* field = editor.field;
    if (editor.size > 0) {
      edit->setMaxLength(editor.size);
      connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) { TextChanged(field, text); });
    } else {
      edit->setPlaceholderText(Text("дд.мм.гггг"));
      edit->setMaximumWidth(kDateEditWidth);
      // A date is taken once it is complete.
      connect(edit, &QLineEdit::editingFinished, this, [this, field, edit] { TextChanged(field, edit->text()); });
    }
    form->addRow(Text(editor.caption), edit);
    edits_.emplace_back(field, edit);
    editors_.push_back(edit);
  }
  conclusion_ = new QPlainTextEdit(this);
  conclusion_->setObjectName(kAuditConclusionField);
  connect(conclusion_, &QPlainTextEdit::textChanged, this,
          [this] { TextChanged(kAuditConclusionField, conclusion_->toPlainText()); });
  form->addRow(Text("Заключение"), conclusion_);
  editors_.push_back(conclusion_);
}

void TProfileAuditPage::TextChanged(const char* field_name, const QString& text) {
  if (filling_) return;
  // Starts false so that a SetText that ends in an exception counts as not stored.
  bool stored = false;
  RunGuarded(port_, [&] { stored = audit_.SetText(field_name, text.toStdString()); });
  if (!stored) Fill();  // a refused date shows what is stored
}

void TProfileAuditPage::Fill() {
  const bool can_edit = audit_.CanEdit();
  for (QWidget* editor : editors_) editor->setEnabled(can_edit);
  filling_ = true;
  // setText also clears the line edit's modified flag, which is what Typed reads.
  for (const auto& [field, edit] : edits_) edit->setText(QString::fromStdString(audit_.Text(field)));
  conclusion_->setPlainText(QString::fromStdString(audit_.ConclusionText()));
  filling_ = false;
}

bool TProfileAuditPage::Typed() const {
  bool typed = false;
  for (const auto& [field, edit] : edits_) typed = typed || edit->isModified();
  return typed;
}
