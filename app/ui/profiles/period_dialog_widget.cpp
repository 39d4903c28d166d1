// The period dialog; see period_dialog_widget.h.
#include "app/ui/profiles/period_dialog_widget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/errors/error_text.h"
#include "app/ports/ui_port.h"
#include "app/profiles/new_period_dialog.h"
#include "app/data/period.h"
#include "app/profiles/period_dialog.h"
#include "app/profiles/period_dialog_fields.h"
#include "app/data/record_command.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/common/quit_signals.h"
#include "platform/data/dataset.h"

namespace {

constexpr int kTypeWidth = 260;
constexpr int kNoteMinimumWidth = 120;

}  // namespace

TPeriodDialogWidget::TPeriodDialogWidget(TPeriodDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog), grid_(new TDBGridEh(this)) {
  setObjectName("FormPeriod");
  setWindowTitle(QString::fromUtf8("Периоди"));
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CreateToolbar());
  auto* add = new QPushButton(QString::fromUtf8("Добавяне на период"), this);
  add->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, [this] { AddPeriod(); });
  layout->addWidget(add);

  grid_->setObjectName("DBGridPeriod");
  grid_->SetUiPort(dialog_.Port());
  TColumnEh& type = grid_->AddColumn(kPeriodGridFields.type);
  std::vector<std::string> type_keys;
  std::vector<std::string> type_captions;
  for (const TPeriodType& period_type : PeriodTypes()) {
    type_keys.push_back(std::to_string(period_type.months));
    type_captions.push_back(period_type.caption);
  }
  type.SetKeyList(std::move(type_keys));
  type.SetPickList(std::move(type_captions));
  // A period is one of the four: a text typed outside the list is refused
  // as such, not read as a number of months.
  type.SetLimitToList(true);
  type.SetWidth(kTypeWidth);
  std::vector<std::string> years;
  for (int year = TNewPeriodDialog::kFirstOfferedYear; year <= TNewPeriodDialog::kLastOfferedYear; ++year) {
    years.push_back(std::to_string(year));
  }
  grid_->AddColumn(kPeriodGridFields.year).SetPickList(std::move(years));
  grid_->AddColumn(kPeriodGridFields.note).SetWidth(kTypeWidth);
  grid_->ColumnsChanged();
  // The note takes the width the other two leave, so the grid needs no
  // horizontal scroll bar in the dialog, with periods or without.
  grid_->SetFillColumn(2, kNoteMinimumWidth);
  grid_->SetDataSource(&dialog_.PeriodSource());
  grid_->installEventFilter(this);
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { ChooseCurrent(); });
  layout->addWidget(grid_, 1);
  resize(620, 360);
}

QToolBar* TPeriodDialogWidget::CreateToolbar() {
  auto* toolbar = new QToolBar(this);
  using C = TRecordCommand;
  const std::pair<const char*, TRecordCommand> commands[] = {
      {"|<", C::kFirst},  {"<", C::kPrior}, {">", C::kNext}, {">|", C::kLast},  {"+", C::kInsert},
      {"-", C::kDelete}, {"^", C::kEdit},  {"✓", C::kPost}, {"✗", C::kCancel},
  };
  for (const auto& [caption, command] : commands) {
    toolbar->addAction(QString::fromUtf8(caption), this,
                       [this, command = command] { Guarded([&] { dialog_.RunCommand(command); }); });
  }
  auto* spacer = new QWidget(toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  toolbar->addAction(QString::fromUtf8("Избор"), this, [this] { ChooseCurrent(); });
  return toolbar;
}

void TPeriodDialogWidget::Guarded(const std::function<void()>& action) { RunGuarded(dialog_.Port(), action); }

void TPeriodDialogWidget::ChooseCurrent() {
  Guarded([this] {
    if (dialog_.Choose()) accept();
  });
}

void TPeriodDialogWidget::AddPeriod() {
  Guarded([this] { dialog_.AddPeriod(); });
}

bool TPeriodDialogWidget::MayClose() {
  if (!QuitRequested()) return dialog_.RequestClose();
  // The program is ending: the dialog goes, without a period if there is
  // none, and a period half typed in is dropped as by "Отказ".
  if (!dialog_.CanClose()) {
    try {
      dialog_.Periods().Cancel();
    } catch (const std::exception&) {
      // Nothing of the half-typed period is kept either way.
    }
  }
  return true;
}

void TPeriodDialogWidget::done(int result) {
  if (!MayClose()) return;
  QDialog::done(result);
}

void TPeriodDialogWidget::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool TPeriodDialogWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ChooseCurrent();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
