// The opening balances window; see opening_balances_window.h.
#include "app/ui/inputs/opening_balances_window.h"

#include <QVBoxLayout>

#include "app/data/data_set_helpers.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/grid_model.h"
#include "platform/data/data_source.h"

namespace {

constexpr const char* kAmountFormat = "#,##0.00";  // grouped by three, as the report
constexpr int kNameWidth = 220;

struct TBalanceColumn {
  const char* field;
  const char* title;
  bool summed;  // the footer sums it
};

constexpr TBalanceColumn kColumns[] = {
    {"smetka", "Сметка", false}, {"name", "Наименование", false}, {"type", "Тип", false},
    {"nsdt", "НС Дебит", true},  {"nskt", "НС Кредит", true},     {"obdt", "ОБ Дебит", true},
    {"obkt", "ОБ Кредит", true},
};

}  // namespace

TFormOBSC::TFormOBSC(TDataSet& balances, TUiPort& port, QWidget* parent)
    : QDialog(parent), source_(MakeDataSource(balances, "dsOBSC")), grid_(new TDBGridEh(this)) {
  setObjectName("FormOBSC");
  setWindowTitle("FormOBSC");
  auto* layout = new QVBoxLayout(this);
  grid_->setObjectName("DBGridOBSC");
  grid_->SetUiPort(port);
  grid_->SetReadOnly(true);
  grid_->SetFooterRowCount(1);
  for (const TBalanceColumn& column_def : kColumns) {
    TColumnEh& column = grid_->AddColumn(column_def.field);
    column.SetTitleCaption(column_def.title);
    if (!column_def.summed) continue;
    column.SetDisplayFormat(kAmountFormat);
    column.Footers(0) = {TFooterValueType::fvtSum, "", "", ""};
  }
  grid_->Column(1).SetWidth(kNameWidth);
  grid_->ColumnsChanged();
  grid_->SetDataSource(source_.get());
  // The balances are complete before the window shows: read them now rather
  // than on the first pass of the event loop.
  grid_->Model().Synchronize();
  layout->addWidget(grid_);
  resize(900, 600);
}

TFormOBSC::~TFormOBSC() { grid_->SetDataSource(nullptr); }

void TQtOpeningBalancesPort::ShowOpeningBalances(TDataSet& balances) {
  TFormOBSC window(balances, port_, parent_.data());
  window.exec();
}
