// The Qt dialogs of explained differences; see qt_difference_dialogs.h.
#include "app/ui/reconcile/qt_difference_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/record_command.h"
#include "app/data/stored_enums.h"
#include "app/data/stored_text.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/blob_edit_dialog.h"
#include "app/data/data_set_helpers.h"
#include "app/errors/error_text.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/reconcile/reference_list_fields.h"
#include "app/reconcile/typed_amount.h"
#include "app/ui/common/drop_down_list.h"
#include "app/ui/common/message_boxes.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/stored_choices.h"
#include "app/ports/ui_port.h"
#include "app/user/user_settings.h"
#include "app/reconcile/user_sm_value_dialog.h"
#include "platform/data/dataset.h"
#include "platform/text/text_format.h"

namespace {

// Draws four modal dialogs over application objects that hold their data. A Show method builds the
// widget on the stack over Parent(), runs it and returns whether it was accepted; the results
// travel back in the dialog object, not in the return value. The three editing dialogs note what
// their editors hold at the end of construction, and reject compares with that before asking
// whether to leave. The reference list has no such snapshot: it works on a data set through a
// grid, so it asks the grid and its dialog object for changes.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Prefix of the placement's setting names; it ends in one backslash, so the width is kept under
// FormAddSmetka\Width.
constexpr const char* kAddSmetkaStorage = "FormAddSmetka\\";
// An amount editor: the typed text is read from its digits when the dialog
// closes (app/reconcile/typed_amount.h); the width fits the largest amount
// the type holds, grouped.
QLineEdit* AmountEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The largest amount is taken negated so that the minus sign is measured too: at four decimals
  // it is -922337203685477.5807, before grouping.
  const QString widest = QString::fromStdString(TypedAmountText(TCurrency::FromRaw(-std::numeric_limits<int64_t>::max())));
  // Room for the text, two spaces, the frame on both sides and 8 pixels to spare.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(widest + "  ") + 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
  return edit;
}

// "Добавяне на сметка".
class TAddSmetkaWidget : public QDialog {
 public:
  TAddSmetkaWidget(TAddSmetkaDialog& dialog, TUiPort& port, QWidget* parent)
      : QDialog(parent), dialog_(dialog), port_(port) {
    setWindowTitle(Text(kAddSmetkaCaption));
    auto* form = new QFormLayout;
    account_ = new QComboBox(this);
    account_->setObjectName("Account");
    // The list must be filled before the next line looks the account up in it.
    ListAccounts(dialog.Choices());
    // findData gives -1 for an account that is not offered, so the box then stands empty, just as
    // when no account was given. The key is wrapped as qlonglong here and in ListAccounts, so that
    // both variants hold the same type.
    account_->setCurrentIndex(dialog.sm_id ? account_->findData(QVariant::fromValue<qlonglong>(*dialog.sm_id)) : -1);
    form->addRow(Text("Сметка"), account_);
    side_ = new QComboBox(this);
    side_->setObjectName("Side");
    // The item's data is the turnover's stored name; Accept writes it back to val_col, while the
    // person sees only the caption.
    side_->addItem(Text("Дебит"), Text(kDebitTurnover));
    side_->addItem(Text("Кредит"), Text(kCreditTurnover));
    side_->setCurrentIndex(side_->findData(QString::fromStdString(dialog.val_col)));
    form->addRow(Text("Оборот"), side_);
    sum_ = AmountEdit("Sum", this);
    // A missing value leaves the editor empty instead of showing a zero.
    if (dialog.value) sum_->setText(QString::fromStdString(TypedAmountText(*dialog.value)));
    form->addRow(Text("Сума"), sum_);

    auto* ok = new QPushButton(QString::fromStdString(dialog.ButtonCaption()), this);
    ok->setObjectName("SpTBXButton1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(Text("Отказ"), this);
    connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Why an account of the trial balance may not be offered.
    auto* hint = new QLabel(Text(kAddSmetkaHint), this);
    hint->setObjectName("Hint");
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    // Taken after all the editors are filled, or the filling itself would count as the person's
    // change.
    opened_with_ = Entered();
  }

  // "Отказ", Escape or the close box: what was chosen or typed would go.
  void reject() override {
    // The present state is compared with the opening one, so an amount typed and then deleted
    // again asks nothing.
    if (MayLeaveDialog(port_, Entered() != opened_with_)) QDialog::reject();
  }

 private:
  // The list shows each account's code, name and turnovers under their
  // titles, the amounts aligned right; the box shows the chosen code and
  // holds its key.
  void ListAccounts(const std::vector<TBalanceAccountChoice>& choices) {
    // The combo box is the model's parent and so destroys it.
    auto* model = new QStandardItemModel(0, 4, account_);
    model->setHorizontalHeaderLabels({Text("Сметка"), Text("Наименование"), Text("ОБ Дебит"), Text("ОБ Кредит")});
    for (const TBalanceAccountChoice& choice : choices) {
      auto* code = new QStandardItem(QString::fromStdString(choice.code));
      // The key sits on the first column under Qt::UserRole, the role that findData and
      // currentData use by default.
      code->setData(QVariant::fromValue<qlonglong>(choice.key), Qt::UserRole);
      QList<QStandardItem*> line{code, new QStandardItem(QString::fromStdString(choice.name))};
      // The order must match the last two titles above: debit, then credit.
      for (const TBAlanceCols turnover : {TBAlanceCols::OBDT, TBAlanceCols::OBKT}) {
        auto* amount = new QStandardItem(QString::fromStdString(choice.Amount(turnover)));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line.append(amount);
      }
      model->appendRow(line);
    }
    ShowListAsTable(*account_, model);
    FitDropDownWidth(*account_);
  }

  // The account, the side and the typed sum as the editors hold them.
  std::tuple<int, int, QString> Entered() const {
    // Indexes are enough for the two boxes, since their lists do not change after construction.
    // The sum is compared as text, so 1.5 retyped as 1.50 counts as a change.
    return {account_->currentIndex(), side_->currentIndex(), sum_->text()};
  }

  void Accept() {
    // A box without a choice writes nothing below, so the fields are cleared first; otherwise an
    // earlier attempt's account or side would remain in the dialog object.
    dialog_.Clear();
    if (account_->currentIndex() >= 0) dialog_.sm_id = account_->currentData().toLongLong();
    if (side_->currentIndex() >= 0) dialog_.val_col = side_->currentData().toString().toStdString();
    // A refused sum keeps the dialog open, with the text selected so that typing replaces it.
    if (!dialog_.SetTypedSum(sum_->text().toStdString())) {
      sum_->setFocus();
      sum_->selectAll();
      return;
    }
    // The dialog object has the last word: if it refuses, the widget stays open.
    if (dialog_.Accept()) accept();
  }

  TAddSmetkaDialog& dialog_;
  TUiPort& port_;
  QComboBox* account_;
  QComboBox* side_;
  QLineEdit* sum_;
  std::tuple<int, int, QString> opened_with_;  // Entered() when the dialog opened
};

// "Редакция" of a hand-entered value.
class TUserSmValueWidget : public QDialog {
 public:
  TUserSmValueWidget(TUserSmValueDialog& dialog, TUiPort& port, QWidget* parent)
      : QDialog(parent), dialog_(dialog), port_(port) {
    setWindowTitle(Text(kUserSmValueCaption));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(Text("Сметка"), new QLabel(QString::fromStdString(dialog.account), this));
    value_ = AmountEdit("eValue", this);
    value_->setText(QString::fromStdString(TypedAmountText(dialog.value)));
    form->addRow(Text("Сума"), value_);
    layout->addLayout(form);

    auto* sums = new QGroupBox(Text("СУМИ"), this);
    auto* grid = new QGridLayout(sums);
    // Titles by column index. The same index reads balance, entered and Difference, so the order
    // must match theirs, and kColumns may not exceed these six.
    const char* columns[] = {"НСДТ", "НСКТ", "ОБДТ", "ОБКТ", "КСДТ", "КСКТ"};
    for (int column = 0; column < TUserSmValueDialog::kColumns; ++column) {
      // Grid column 0 holds the line titles, so amount column 0 stands in grid column 1, as in
      // AddAmount.
      grid->addWidget(new QLabel(Text(columns[column]), sums), 0, column + 1, Qt::AlignRight);
    }
    const char* lines[] = {"ВЕДОМОСТ", "РАЗНЕСЕНИ", "РАЗЛИКА"};
    for (int line = 0; line < 3; ++line) grid->addWidget(new QLabel(Text(lines[line]), sums), line + 1, 0);
    for (int column = 0; column < TUserSmValueDialog::kColumns; ++column) {
      AddAmount(grid, 1, column, dialog.balance[column]);
      // Columns before kFirstEntered have a trial balance amount only; their cells in the other
      // two lines stay blank.
      if (column < TUserSmValueDialog::kFirstEntered) continue;
      AddAmount(grid, 2, column, dialog.entered[column]);
      AddAmount(grid, 3, column, dialog.Difference(column));
    }
    layout->addWidget(sums);

    auto* save = new QPushButton(Text("Запис"), this);
    save->setDefault(true);
    auto* cancel = new QPushButton(Text("Отказ"), this);
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The text is read back from the editor, so reject compares like with like.
    opened_with_ = value_->text();
  }

  // "Отказ", Escape or the close box: a changed amount would go.
  void reject() override {
    if (MayLeaveDialog(port_, value_->text() != opened_with_)) QDialog::reject();
  }

 private:
  // "Запис": an empty text is 0, as "Нулиране" stores it; a text that is no
  // amount is refused, naming it, and stays to be mended.
  void Save() {
    const std::string typed = value_->text().toStdString();
    TCurrency amount;
    const TTypedAmount read = ReadTypedAmount(typed, amount);
    // Only these two results refuse the text; with any other the amount is taken as read.
    if (read == TTypedAmount::kNotAnAmount || read == TTypedAmount::kOutOfRange) {
      port_.ShowMessage(TMessageKind::kError, TypedAmountError(read, typed));
      value_->setFocus();
      value_->selectAll();
      return;
    }
    // Written only after the text was accepted, so a refused text followed by a cancel leaves the
    // caller's value as it was.
    dialog_.value = amount;
    accept();
  }

  // Puts one sum in the table; a missing amount gives an empty label, which keeps it apart from a
  // zero.
  void AddAmount(QGridLayout* grid, int line, int column, std::optional<TCurrency> amount) {
    constexpr int kScaleDigits = 4;  // TCurrency::kScale is 10^4
    // The raw integer is formatted with four decimal digits of scale: raw 12345600 stands for
    // 1234.56. The result is in the stored encoding and is converted to UTF-8 before Qt reads it.
    const QString text =
        amount ? QString::fromStdString(StoredToUtf8(FormatFloat(kUserSmValueFormat, amount->Raw(), kScaleDigits)))
               : QString();
    grid->addWidget(new QLabel(text, this), line, column + 1, Qt::AlignRight);
  }

  TUserSmValueDialog& dialog_;
  TUiPort& port_;
  QLineEdit* value_;
  QString opened_with_;  // the amount's text when the dialog opened
};

// "Редакция" of a row's own note.
class TBlobEditWidget : public QDialog {
 public:
  TBlobEditWidget(TBlobEditDialog& dialog, TUiPort& port, QWidget* parent)
      : QDialog(parent), dialog_(dialog), port_(port) {
    setWindowTitle(Text(kBlobEditCaption));
    // With CustomizeWindowHint the window gets just the hints listed: a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    auto* spacer = new QWidget(bar);
    // The expanding spacer pushes the two actions to the right end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    // The note reaches the dialog object only here, so leaving in another way keeps the old text
    // there.
    bar->addAction(Text("Запис"), this, [this] {
      dialog_.text = text_->toPlainText().toStdString();
      accept();
    });
    bar->addAction(Text("Отказ"), this, &QDialog::reject);
    layout->addWidget(bar);
    text_ = new QPlainTextEdit(QString::fromStdString(dialog.text), this);
    layout->addWidget(text_, 1);
    resize(500, 300);
    // Read back from the editor, not from dialog.text, because the editor normalizes line ends: a
    // note stored with CR LF comes back with LF and would otherwise look changed although nobody
    // touched it.
    opened_with_ = text_->toPlainText();
  }

  // "Отказ", Escape or the close box: a changed note would go.
  void reject() override {
    if (MayLeaveDialog(port_, text_->toPlainText() != opened_with_)) QDialog::reject();
  }

 private:
  TBlobEditDialog& dialog_;
  TUiPort& port_;
  QPlainTextEdit* text_;
  QString opened_with_;  // the note as the editor showed it when the dialog opened
};

// "Сметкоплан" and "Параграфи".
class TReferenceListWidget : public QDialog {
 public:
  TReferenceListWidget(TReferenceListDialog& dialog, TUiPort& port, QWidget* parent)
      : QDialog(parent), dialog_(dialog), port_(port) {
    setWindowTitle(Text(dialog.Caption()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CreateToolbar());
    grid_ = new TDBGridEh(this);
    grid_->setObjectName("Grid");
    grid_->SetUiPort(port);
    grid_->SetShowFilter(true);
    grid_->SetSortableTitles(true);
    AddColumns();
    grid_->SetDataSource(&dialog.Source());
    // The filter sees the grid's keys before the grid does, which lets eventFilter take Insert and
    // Down for itself.
    grid_->installEventFilter(this);
    layout->addWidget(grid_, 1);

    auto* load = new QPushButton(Text(dialog.LoadCaption()), this);
    load->setObjectName("Load");
    auto* save = new QPushButton(Text("Запис"), this);
    auto* cancel = new QPushButton(Text("Отказ"), this);
    // Enter belongs to the grid: no button of this dialog is its default.
    for (QPushButton* button : {load, save, cancel}) button->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, [this] {
      RunGuarded(port_, [this] {
        // Text still in a cell goes to the data first; if it is refused, nothing is loaded.
        if (grid_->StoreCellEditor()) dialog_.Load();
      });
    });
    connect(save, &QPushButton::clicked, this, [this] {
      bool stored = false;
      // Closing needs both results. RunGuarded is false when storing or Accept failed, while
      // stored is false when the cell's text was refused without a failure; in either case the
      // dialog stays open.
      if (RunGuarded(port_,
                     [this, &stored] {
                       stored = grid_->StoreCellEditor();
                       if (stored) dialog_.Accept();
                     }) &&
          stored) {
        accept();
      }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(load);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(640, 480);
  }

  // The grid goes after this body: its events may not reach the
  // half-destroyed dialog.
  ~TReferenceListWidget() override { grid_->removeEventFilter(this); }

  // "Отказ", Escape with nothing left to undo in the grid, or the window's
  // close box: every line entered here would go, so the person is asked.
  void reject() override {
    // The open cell is asked first. If HasChanges then fails, the grid's answer still stands,
    // because changed is assigned only when the call returns.
    bool changed = grid_->CellEditorChanged();
    RunGuarded(port_, [this, &changed] { changed = changed || dialog_.HasChanges(); });
    if (!MayLeaveDialog(port_, changed)) return;
    QDialog::reject();
  }

 protected:
  // Insert adds a line as the toolbar's "Нов ред" does, and Down on the
  // last line adds one after it, as in the settings dialog's lists.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Events of other watched objects count as no key. Those, and keys pressed while the data set
    // is closed, take the base class's way.
    const TAddLineKey key = watched == grid_ ? AddLineKey(*grid_, *event) : TAddLineKey::kNone;
    TDataSet& data = dialog_.Data();
    if (key == TAddLineKey::kNone || !data.Active()) return QDialog::eventFilter(watched, event);
    RunGuarded(port_, [&] {
      // Down adds a line only once the last one is stored, so a line that was refused stays
      // current.
      if (key == TAddLineKey::kDownAtEnd && !StoreLastLine(data)) return;
      dialog_.RunCommand(key == TAddLineKey::kInsert ? TRecordCommand::kInsert : TRecordCommand::kAppend);
    });
    // The key is consumed even when no line was added, so the grid does not act on it as well.
    return true;
  }

 private:
  QToolBar* CreateToolbar() {
    auto* bar = new QToolBar(this);
    const QStyle* style = QApplication::style();
    // A toolbar button takes no focus, so a cell being typed in is still
    // open when one is pressed: its text is stored first (the cancel drops
    // it).
    using C = TRecordCommand;
    // One table entry per button, in the order shown. Adding a command means adding a line here,
    // as the loop below handles them alike, apart from the cancel.
    const std::tuple<QStyle::StandardPixmap, const char*, TRecordCommand> steps[] = {
        {QStyle::SP_MediaSkipBackward, "Първи", C::kFirst},
        {QStyle::SP_ArrowUp, "Предишен", C::kPrior},
        {QStyle::SP_ArrowDown, "Следващ", C::kNext},
        {QStyle::SP_MediaSkipForward, "Последен", C::kLast},
        {QStyle::SP_FileIcon, "Нов ред", C::kInsert},
        {QStyle::SP_TrashIcon, "Изтриване", C::kDelete},
        {QStyle::SP_FileDialogDetailedView, "Редакция", C::kEdit},
        {QStyle::SP_DialogApplyButton, "Запис на реда", C::kPost},
        {QStyle::SP_DialogCancelButton, "Отказ от реда", C::kCancel},
    };
    for (const auto& [icon, tip, command] : steps) {
      // command is copied by name into the capture because a structured binding cannot be captured
      // directly before C++20; the copy also outlives the loop.
      QAction* action = bar->addAction(style->standardIcon(icon), QString(), this, [this, command = command] {
        RunGuarded(port_, [&] {
          if (!dialog_.Data().Active()) return;
          if (command == TRecordCommand::kCancel) {
            // Cancel must discard the typed text before the record is cancelled. The other
            // commands store it first, and a refused text stops them: pressing the next-record
            // button over such a cell does not move.
            grid_->DropCellEditor();
          } else if (!grid_->StoreCellEditor()) {
            return;
          }
          dialog_.RunCommand(command);
        });
      });
      action->setToolTip(Text(tip));
    }
    return bar;
  }

  void AddColumns() {
    // Both lists put the code in the first column, which the sort below relies on.
    if (dialog_.List() == TReferenceList::kChartOfAccounts) {
      const TChartOfAccountsFields& fields = kChartOfAccountsFields;
      grid_->AddColumn(fields.code);
      grid_->AddColumn(fields.name).SetWidth(300);
      // This column offers a choice among the stored values of TBAlanceCols.
      ChooseFromStored<TBAlanceCols>(grid_->AddColumn(fields.value_column));
    } else {
      const TParagraphListFields& fields = kParagraphListFields;
      grid_->AddColumn(fields.code);
      grid_->AddColumn(fields.name).SetWidth(300);
      grid_->AddColumn(fields.type);
      grid_->AddColumn(fields.address);
    }
    // Announced once, after the last column was added, and before sorting by index.
    grid_->ColumnsChanged();
    // Index 0 is the code in either list, so the lines open in ascending order of code.
    grid_->SortBy(0, TColumnSortOrder::soAscending);
  }

  TReferenceListDialog& dialog_;
  TUiPort& port_;
  TDBGridEh* grid_;
};

}  // namespace

QWidget* TQtDifferenceDialogs::Parent() const {
  // These dialogs can be opened from another modal one; the new dialog must belong to that one to
  // stand above it and take input.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return parent_.data();
}

// The stored placement is applied before the dialog is shown, and the new one is written after it
// closes, whichever way it was closed. Without settings both steps are skipped.
bool TQtDifferenceDialogs::ShowAddSmetkaDialog(TAddSmetkaDialog& dialog) {
  TAddSmetkaWidget widget(dialog, port_, Parent());
  const std::string prefix = kAddSmetkaStorage;
  if (settings_ != nullptr) {
    const int width = settings_->ReadInteger(prefix + "Width", 0);
    const int height = settings_->ReadInteger(prefix + "Height", 0);
    // Zero is the default for a size that was never stored; Qt then chooses the size and the
    // position itself.
    if (width > 0 && height > 0) {
      // A missing left or top falls back to the widget's present coordinate.
      widget.setGeometry(settings_->ReadInteger(prefix + "Left", widget.x()),
                         settings_->ReadInteger(prefix + "Top", widget.y()), width, height);
    }
  }
  const bool accepted = widget.exec() == QDialog::Accepted;
  if (settings_ != nullptr) {
    // The widget lives on the stack, so its geometry can still be read after exec has returned.
    const QRect placement = widget.geometry();
    settings_->WriteInteger(prefix + "Left", placement.x());
    settings_->WriteInteger(prefix + "Top", placement.y());
    settings_->WriteInteger(prefix + "Width", placement.width());
    settings_->WriteInteger(prefix + "Height", placement.height());
  }
  return accepted;
}

// dialog.value is replaced only when this returns true.
bool TQtDifferenceDialogs::ShowUserSmValueDialog(TUserSmValueDialog& dialog) {
  TUserSmValueWidget widget(dialog, port_, Parent());
  return widget.exec() == QDialog::Accepted;
}

// On false dialog.text is still the note the caller passed in.
bool TQtDifferenceDialogs::ShowBlobEditDialog(TBlobEditDialog& dialog) {
  TBlobEditWidget widget(dialog, port_, Parent());
  return widget.exec() == QDialog::Accepted;
}

// Lines are edited in the dialog object's data while the window is open, so false does not mean
// that the data is untouched; the widget itself rolls nothing back when it is left.
bool TQtDifferenceDialogs::ShowReferenceListDialog(TReferenceListDialog& dialog) {
  TReferenceListWidget widget(dialog, port_, Parent());
  return widget.exec() == QDialog::Accepted;
}
