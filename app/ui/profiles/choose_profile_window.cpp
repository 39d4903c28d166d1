// The window "Избор на профил"; see choose_profile_window.h.
#include "app/ui/profiles/choose_profile_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "app/settings/profile_catalogue.h"
#include "app/settings/profile_catalogue_fields.h"
#include "app/ui/grid/data_grid.h"

namespace {

// Lists the catalogue's entries in a read-only grid and shows the description of the current one
// below it. Grid and description share one data source: a data link watches it and calls
// ShowDescription() when the entries open, change or scroll. The window returns only accept or
// reject, and the entry meant is the one left current in the data source. On destruction the link
// goes first, then the grid lets go of the source.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Calls `moved` whenever the entries open, change or move.
class TEntryLink : public TDataLink {
 public:
  // The callback is stored before the source is attached, because attaching may already notify
  // this link.
  TEntryLink(TDataSource& source, std::function<void()> moved) : moved_(std::move(moved)) { SetDataSource(&source); }
  // Detaching in this body means that a last notification still finds the callback alive.
  ~TEntryLink() override { SetDataSource(nullptr); }

 protected:
  void ActiveChanged() override { moved_(); }
  void RecordChanged(TField* field) override {
    // A null field stands for the whole record; a change to one named field leaves the description
    // alone.
    if (field == nullptr) moved_();
  }
  void DataSetChanged() override {
    TDataLink::DataSetChanged();
    moved_();
  }
  void DataSetScrolled(int distance) override {
    TDataLink::DataSetScrolled(distance);
    moved_();
  }

 private:
  std::function<void()> moved_;
};

constexpr int kProfileWidth = 260;
constexpr int kNameWidth = 260;

}  // namespace

TFormChooseProfileToDownload::TFormChooseProfileToDownload(TChooseProfileToDownload& dialog, TUiPort& port,
                                                           QWidget* parent)
    : QDialog(parent), dialog_(dialog), grid_(nullptr), description_(nullptr) {
  setObjectName("FormChooseProfileToDownload");
  setWindowTitle(Text("Избор на профил"));
  auto* layout = new QVBoxLayout(this);

  auto* toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QAction* choose = toolbar->addAction(style()->standardIcon(QStyle::SP_DialogOkButton), Text("Избор"));
  QAction* cancel = toolbar->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton), Text("Отказ"));
  connect(choose, &QAction::triggered, this, &QDialog::accept);
  connect(cancel, &QAction::triggered, this, &QDialog::reject);
  layout->addWidget(toolbar);

  grid_ = new TDBGridEh(this);
  grid_->setObjectName("DBGridEh1");
  grid_->SetUiPort(port);
  grid_->SetReadOnly(true);
  grid_->SetFooterRowCount(1);
  grid_->SetDataSource(&dialog_.DataSource());
  TColumnEh& profile = grid_->AddColumn(kCatalogueGridFields.profile);
  profile.SetTitleCaption("Профил");
  profile.SetWidth(kProfileWidth);
  profile.Footers(0) = {TFooterValueType::fvtStaticText, "Общ брой:", {}, {}};
  TColumnEh& name = grid_->AddColumn(kCatalogueGridFields.name);
  name.SetTitleCaption("Наименование в \"МИРОЛ Равнение\"");
  name.SetWidth(kNameWidth);
  // The count is taken once, while the window is built, and does not follow later changes.
  name.Footers(0) = {TFooterValueType::fvtStaticText, std::to_string(dialog_.Count()), {}, {}};
  grid_->ColumnsChanged();
  connect(grid_, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  layout->addWidget(grid_, 3);

  layout->addWidget(new QLabel(Text("Описание"), this));
  description_ = new QPlainTextEdit(this);
  description_->setObjectName("Desc");
  description_->setReadOnly(true);
  layout->addWidget(description_, 1);

  follow_ = std::make_unique<TEntryLink>(dialog_.DataSource(), [this] { ShowDescription(); });
  // Fills in the first description whether or not attaching the link has already done so.
  ShowDescription();
  resize(620, 480);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Needs the size set above. At 620 by 480, rect().center() is (309, 239); with a screen centre
    // of (959, 519) the window moves to (650, 280).
    move(screen->availableGeometry().center() - rect().center());
  }
}

TFormChooseProfileToDownload::~TFormChooseProfileToDownload() {
  // The callback uses this window, so it is cut off before anything else is taken apart.
  follow_.reset();
  grid_->SetDataSource(nullptr);
}

void TFormChooseProfileToDownload::ShowDescription() {
  if (description_ == nullptr) return;
  description_->setPlainText(QString::fromStdString(dialog_.CurrentText("Desc")));
}
