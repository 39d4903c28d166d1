// FormOBSC: the opening balances built from the other accounting program's
// data (app/inputs/sc_import.h), in a read-only grid whose footer sums the opening
// and turnover amounts, each column its own field. TQtOpeningBalancesPort
// shows it modally for the flow.
#ifndef MIROL_APP_UI_OPENING_BALANCES_WINDOW_H
#define MIROL_APP_UI_OPENING_BALANCES_WINDOW_H

#include <QDialog>
#include <QPointer>

#include <memory>

#include "app/inputs/sc_import.h"

class TDataSet;
class TDataSource;
class TDBGridEh;
class TUiPort;

class TFormOBSC : public QDialog {
 public:
  // `balances` must stay open while the window lives; `port` shows what
  // the grid refuses.
  TFormOBSC(TDataSet& balances, TUiPort& port, QWidget* parent);
  ~TFormOBSC() override;

  TDBGridEh& Grid() const { return *grid_; }

 private:
  std::unique_ptr<TDataSource> source_;
  TDBGridEh* grid_;
};

class TQtOpeningBalancesPort : public TOpeningBalancesPort {
 public:
  // `port` must outlive this object; `parent` may go before it.
  TQtOpeningBalancesPort(TUiPort& port, QWidget* parent) : port_(port), parent_(parent) {}
  void ShowOpeningBalances(TDataSet& balances) override;

 private:
  TUiPort& port_;
  QPointer<QWidget> parent_;
};

#endif  // MIROL_APP_UI_OPENING_BALANCES_WINDOW_H
