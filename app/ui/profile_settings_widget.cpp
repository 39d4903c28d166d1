// The profile-settings dialog; see profile_settings_widget.h.
#include "app/ui/profile_settings_widget.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/error_text.h"
#include "app/main_module.h"
#include "app/profile_settings_dialog.h"
#include "platform/codepage.h"
#include "platform/db_error.h"
#include "platform/fb_dataset.h"

namespace {

constexpr int kProfileNameSize = 50;

}  // namespace

TProfileSettingsWidget::TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port,
                                               QWidget* parent)
    : QDialog(parent), dialog_(dialog), port_(port), pages_(new QTabWidget(this)) {
  setObjectName("FormProfileSettings");
  setWindowTitle(QString::fromUtf8("Настройки на Профил"));
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QToolBar(this);
  buttons->addAction(QString::fromUtf8("Запис"), this, [this] { Save(); });
  buttons->addAction(QString::fromUtf8("Отказ"), this, [this] { reject(); });
  layout->addWidget(buttons);
  layout->addWidget(pages_, 1);
  pages_->addTab(new QWidget(pages_), QString::fromUtf8("Сметки и параграфи"));
  pages_->addTab(CreateSettingsPage(), QString::fromUtf8("Настройки"));
  pages_->addTab(new QWidget(pages_), QString::fromUtf8("Одит"));
  pages_->setCurrentIndex(0);
  resize(900, 600);
}

QWidget* TProfileSettingsWidget::CreateSettingsPage() {
  auto* page = new QWidget(pages_);
  auto* form = new QFormLayout(page);
  profile_name_ = new QLineEdit(page);
  profile_name_->setObjectName("PROFILE_NAME");
  profile_name_->setMaxLength(kProfileNameSize);
  TFbDataSet& profile = dialog_.Module().ibdsProfile();
  if (profile.Active() && !profile.IsEmpty()) {
    profile_name_->setText(
        QString::fromStdString(AnsiToUtf8(profile.FieldByName("PROFILE_NAME").AsString())));
  }
  form->addRow(QString::fromUtf8("Име на профил"), profile_name_);
  return page;
}

// The edited name goes into the profile, which is put into editing.
void TProfileSettingsWidget::TakeProfileName() {
  TFbDataSet& profile = dialog_.Module().ibdsProfile();
  if (!profile.Active() || profile.IsEmpty()) return;
  const std::string name = Utf8ToAnsi(profile_name_->text().toStdString());
  if (profile.FieldByName("PROFILE_NAME").AsString() == name) return;
  if (profile.State() != TDataSetState::dsEdit && profile.State() != TDataSetState::dsInsert) {
    profile.Edit();
  }
  profile.FieldByName("PROFILE_NAME").SetAsString(name);
}

void TProfileSettingsWidget::Save() {
  try {
    TakeProfileName();
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& error) {
    ShowException(port_, error);
    return;
  }
  if (dialog_.Save()) accept();
}
