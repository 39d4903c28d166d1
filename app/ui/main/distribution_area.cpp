// The distribution page beside the row grid; see distribution_area.h.
#include "app/ui/main/distribution_area.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/record_command.h"
#include "app/reconcile/difference_view_data.h"
#include "app/reconcile/main_grid_fields.h"
#include "app/ui/grid/data_grid.h"
#include "platform/data/dataset.h"
#include "platform/io/scope_guard.h"

namespace {

// Said instead of opening the distribution's account list while it is
// empty: what the list holds and what fills it.
constexpr const char* kNoDistributionAccountsMessage =
    "Няма сметки, към които да се отнесе разликата. Списъкът съдържа сметките от клас 4 "
    "(без 4500) от оборотната ведомост на периода, които имат салдо и оборот и са в "
    "сметкоплана. Прочетете оборотната ведомост с „Отчет“ → „Прочитане на данни“ и проверете "
    "дали сметките ѝ са в „Сметкоплан“ (в „Профил“ → „Настройка“, таблицата на сметките).";

}  // namespace

TDistributionArea::TDistributionArea(TDataSource& lines, TDataSource& accounts, TUiPort& port, TGuard guard,
                                     QWidget* parent)
    : QWidget(parent), accounts_(accounts) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  toolbar_ = new QToolBar(this);
  const QStyle* style = QApplication::style();
  // As every navigator bar: "Запис" and "Отказ" with no line being edited
  // do nothing (a "Сума" or "Остатък" that posted its own edit leaves none).
  const std::tuple<QStyle::StandardPixmap, const char*, TRecordCommand> edits[] = {
      {QStyle::SP_FileIcon, "Добавяне", TRecordCommand::kAppend},
      {QStyle::SP_TrashIcon, "Изтриване", TRecordCommand::kDelete},
      {QStyle::SP_FileDialogDetailedView, "Редакция", TRecordCommand::kEdit},
      {QStyle::SP_DialogApplyButton, "Запис", TRecordCommand::kPost},
      {QStyle::SP_DialogCancelButton, "Отказ", TRecordCommand::kCancel},
  };
  for (const auto& [icon, tip, command] : edits) {
    QAction* step = toolbar_->addAction(style->standardIcon(icon), QString());
    step->setToolTip(Text(tip));
    connect(step, &QAction::triggered, this, [this, &lines, guard, command = command] {
      guard([&] {
        TDataSet* data = lines.DataSet();
        if (data == nullptr || !data->Active()) return;
        RunRecordCommand(*data, command);
        // A new line is typed in at once, from its first cell that takes text.
        if (command == TRecordCommand::kAppend) grid_->FocusFirstEditableCell();
      });
    });
  }
  layout->addWidget(toolbar_);
  CreateGrid(lines, port);
  accounts_link_ = std::make_unique<TFollowLink>(accounts, [this] { RefreshAccounts(); });
  // The list as the period's data now give it, whatever the link says on
  // joining the source.
  RefreshAccounts();
  layout->addWidget(grid_);
}

TDistributionArea::~TDistributionArea() = default;

void TDistributionArea::CreateGrid(TDataSource& lines, TUiPort& port) {
  grid_ = new TDBGridEh(this);
  grid_->setObjectName("DBGridRazlika");
  grid_->SetUiPort(port);
  grid_->SetEnterAsTab(true);
  grid_->SetFooterRowCount(1);
  const TDistributionFields& fields = kDistributionFields;
  grid_->AddColumn(fields.key).SetVisible(false);
  // The account is chosen by its key from the accounts a difference can go
  // to (RefreshAccounts fills the list).
  TColumnEh& account = grid_->AddColumn(fields.account);
  account.SetTitleCaption("Разпределяне на разликата|Сметка");
  // Its title, or a chart code of six characters.
  account.SetWidth(std::max(grid_->TextColumnWidth(account.TitleText(), false),
                            grid_->TextColumnWidth(QStringLiteral("000000"), false)));
  // Only an account of the list has a key to store.
  account.SetLimitToList(true, kNoDistributionAccountsMessage);
  TColumnEh& name = grid_->AddColumn(fields.name);
  name.SetReadOnly(true);
  name.SetWidth(kNameWidth);
  TColumnEh& column = grid_->AddColumn(fields.value_column);
  std::vector<std::string> keys;
  std::vector<std::string> captions;
  for (const TBAlanceCols side : kDistributionColumns) {
    keys.emplace_back(StoredName(side));
    captions.emplace_back(StoredCaption(side));
  }
  column.SetKeyList(std::move(keys));
  column.SetPickList(std::move(captions));
  TColumnEh& value = grid_->AddColumn(fields.value);
  value.SetDisplayFormat(kAmountFormat);
  value.Footers(0) = {TFooterValueType::fvtSum, "", fields.total, kAmountFormat};
  grid_->ColumnsChanged();
  grid_->SetDataSource(&lines);
  // The name gives way down to its title's width; below that it goes.
  name_minimum_ = grid_->TextColumnWidth(name.TitleText(), false);
  grid_->SetFillColumn(kNameColumn, name_minimum_);
  FitName();
  grid_->OnColumnsWidened = [this] { FitName(); };
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Without its column, a line's name shows over its account.
  grid_->viewport()->installEventFilter(this);
}

void TDistributionArea::FitName() {
  TColumnEh& name = grid_->Column(kNameColumn);
  // The name counts at its minimum while it shows; hidden, it counts not.
  without_name_ = grid_->MinimumFullWidth() - (name.Visible() ? name_minimum_ : 0);
  const bool show = width() >= without_name_ + name_minimum_;
  if (show != name.Visible()) grid_->SetColumnShown(kNameColumn, show);
  // The pane may give way down to the grid without the name.
  if (minimumWidth() == without_name_) return;
  setMinimumWidth(without_name_);
  if (OnWidthChanged) OnWidthChanged();
}

void TDistributionArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitName();
}

bool TDistributionArea::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip || grid_ == nullptr || watched != grid_->viewport() ||
      grid_->Column(kNameColumn).Visible()) {
    return QWidget::eventFilter(watched, event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = grid_->indexAt(help->pos());
  if (!index.isValid() || index.column() != kAccountColumn) return QWidget::eventFilter(watched, event);
  const QString name = grid_->Model().CellText(index.row(), kNameColumn);
  if (name.isEmpty()) return QWidget::eventFilter(watched, event);
  QToolTip::showText(help->globalPos(), name, grid_->viewport(), grid_->visualRect(index));
  return true;
}

void TDistributionArea::RefreshAccounts() {
  // Reading the list notifies its links again, this one too.
  if (grid_ == nullptr || reading_accounts_) return;
  reading_accounts_ = true;
  const TScopeGuard done([this] { reading_accounts_ = false; });
  TColumnEh* account = grid_->FindColumn(kDistributionFields.account);
  if (account == nullptr) return;
  std::vector<std::string> keys;
  std::vector<std::string> picks;
  // Beside each code its name and its six trial-balance amounts, so the
  // account is chosen by what it holds.
  std::vector<std::string> titles{"Наименование"};
  for (const TStoredEnumValue<TBAlanceCols>& column : StoredEnumValues<TBAlanceCols>()) {
    titles.emplace_back(column.caption);
  }
  std::vector<std::vector<std::string>> details;
  std::vector<TDistributionAccount> lines;
  if (accounts_.DataSet() != nullptr) lines = DistributionAccounts(*accounts_.DataSet());
  for (TDistributionAccount& line : lines) {
    keys.push_back(std::move(line.key));
    picks.push_back(std::move(line.code));
    std::vector<std::string>& detail = details.emplace_back();
    detail.push_back(std::move(line.name));
    for (std::string& amount : line.amounts) detail.push_back(std::move(amount));
  }
  account->SetKeyList(std::move(keys));
  account->SetPickList(std::move(picks));
  // The name, then the amounts.
  account->SetDropDownDetails(std::move(titles), std::move(details), 1);
  grid_->ColumnsChanged();
  // The accounts' codes may widen their column, and the columns are laid
  // out again.
  FitName();
}
