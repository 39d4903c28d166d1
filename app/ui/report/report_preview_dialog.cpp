// The report preview; see report_preview_dialog.h.
#include "app/ui/report/report_preview_dialog.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/errors/error_text.h"
#include "app/report/report_export.h"
#include "app/report/report_template.h"
#include "app/ui/common/file_dialogs.h"
#include "app/ui/report/report_render.h"
#include "platform/io/file_access.h"

namespace {

// The part of the screen the preview takes at most.
constexpr double kScreenShare = 0.9;

// One row ties a format to its menu caption, its save-dialog filter and its extension. The
// extension carries its dot because Export appends it directly to a name.
struct TExportEntry {
  TReportExportKind kind;
  const char* caption;
  const char* filter;
  const char* extension;
};

// The constructor builds the menu in this order, and Export looks a format up here by kind. A new
// format needs a row here, an enum value and a case in ExportReport; without a row Export returns
// without doing anything.
constexpr TExportEntry kExports[] = {
    {TReportExportKind::kPdf, "PDF файл", "PDF файл (*.pdf)|*.pdf", ".pdf"},
    {TReportExportKind::kHtml, "HTML файл", "HTML файл (*.html)|*.html", ".html"},
    {TReportExportKind::kRtf, "RTF файл", "RTF файл (*.rtf)|*.rtf", ".rtf"},
    {TReportExportKind::kOdf, "ODF текст", "ODF текст (*.odt)|*.odt", ".odt"},
    {TReportExportKind::kXlsx, "Excel таблица", "Excel таблица (*.xlsx)|*.xlsx", ".xlsx"},
    {TReportExportKind::kSpreadsheetXml, "XML таблица", "XML таблица (*.xml)|*.xml", ".xml"},
};

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The size is passed explicitly because PDF and ODF data may hold zero bytes, at which a plain
// C-string conversion would stop.
std::string Bytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// PDF and ODF are first built in memory by the Qt renderer and then handed to WriteExportFile; the
// other formats have writers that take the report and the path themselves. Nothing is caught here,
// so a caller needs its own guard, as Export has.
void ExportReport(const TFilledReport& report, TReportExportKind kind, const std::string& path) {
  switch (kind) {
    case TReportExportKind::kPdf:
      WriteExportFile(path, Bytes(ReportPdf(report)));
      return;
    case TReportExportKind::kHtml:
      WriteReportHtml(report, path);
      return;
    case TReportExportKind::kRtf:
      WriteReportRtf(report, path);
      return;
    case TReportExportKind::kOdf:
      WriteExportFile(path, Bytes(ReportOdf(report)));
      return;
    case TReportExportKind::kXlsx:
      WriteReportXlsx(report, path);
      return;
    case TReportExportKind::kSpreadsheetXml:
      WriteReportSpreadsheetXml(report, path);
      return;
  }
}

TReportPreviewDialog::TReportPreviewDialog(const TFilledReport& report, TUiPort& port, QWidget* parent)
    : QDialog(parent), report_(report), port_(port), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setObjectName("frxPreview");
  setWindowTitle(Text("Преглед") + " - " + QString::fromStdString(report.name));
  // PaintReport takes the page size and margins from the device, so the layout has to be on the
  // printer before the preview asks for pages.
  printer_->setPageLayout(ReportPageLayout(report));
  printer_->setDocName(QString::fromStdString(report.name));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  // The widget does not take ownership of the printer; printer_ keeps it for the dialog's
  // lifetime.
  preview_ = new QPrintPreviewWidget(printer_.get(), this);
  layout->addWidget(preview_, 1);
  // The widget emits this whenever it needs its pages generated, so the same painting code serves
  // the screen and the paper.
  connect(preview_, &QPrintPreviewWidget::paintRequested, this,
          [this](QPrinter* printer) { PaintReport(report_, *printer); });

  QAction* print = bar->addAction(Text("Печат..."), this, [this] { Print(); });
  print->setShortcut(QKeySequence::Print);
  auto* export_button = new QToolButton(bar);
  export_button->setText(Text("Експорт"));
  export_button->setPopupMode(QToolButton::InstantPopup);
  auto* export_menu = new QMenu(export_button);
  for (const TExportEntry& entry : kExports) {
    // The kind is copied into the lambda, which runs long after the loop variable is gone.
    export_menu->addAction(Text(entry.caption), this, [this, kind = entry.kind] { Export(kind); });
  }
  export_button->setMenu(export_menu);
  bar->addWidget(export_button);
  bar->addSeparator();
  // The widget counts pages from 1, so the last page is pageCount() itself.
  bar->addAction(Text("Първа"), this, [this] { preview_->setCurrentPage(1); });
  bar->addAction(Text("Предишна"), this, [this] { preview_->setCurrentPage(preview_->currentPage() - 1); });
  page_label_ = new QLabel(bar);
  bar->addWidget(page_label_);
  bar->addAction(Text("Следваща"), this, [this] { preview_->setCurrentPage(preview_->currentPage() + 1); });
  bar->addAction(Text("Последна"), this, [this] { preview_->setCurrentPage(preview_->pageCount()); });
  bar->addSeparator();
  bar->addAction(Text("Увеличи"), this, [this] { preview_->zoomIn(); });
  bar->addAction(Text("Намали"), this, [this] { preview_->zoomOut(); });
  bar->addAction(Text("Цяла страница"), this, [this] { preview_->fitInView(); });
  bar->addAction(Text("По ширина"), this, [this] { preview_->fitToWidth(); });
  bar->addSeparator();
  bar->addAction(Text("Затваряне"), this, &QDialog::accept);
  // The page count is known after the preview has been generated, so the label is filled from this
  // signal and not in the constructor.
  connect(preview_, &QPrintPreviewWidget::previewChanged, this, [this] { RefreshPageLabel(); });
  // A page wants about 900 x 1000; a screen that has less (1000 pixels
  // high less its panels) gets a window that fits it, title bar included.
  QSize wanted(900, 1000);
  if (const QScreen* shown_on = screen()) {
    // Each dimension is limited separately: an available area of 1920 x 1040 allows 1728 x 936,
    // which gives a window of 900 x 936.
    wanted = wanted.boundedTo(shown_on->availableGeometry().size() * kScreenShare);
  }
  resize(wanted);
}

// Defined here, where QPrinter is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
TReportPreviewDialog::~TReportPreviewDialog() = default;

void TReportPreviewDialog::RefreshPageLabel() {
  page_label_->setText(QStringLiteral(" %1 / %2 ").arg(preview_->currentPage()).arg(preview_->pageCount()));
}

// Uses a printer of its own, so what the user picks in the print dialog does not change the
// preview's printer_. The report's layout is set first as the dialog's starting point, and
// PaintReport then follows whatever layout the dialog leaves.
void TReportPreviewDialog::Print() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(ReportPageLayout(report_));
  printer.setDocName(QString::fromStdString(report_.name));
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  RunGuarded(port_, [&] { PaintReport(report_, printer); });
}

void TReportPreviewDialog::Export(TReportExportKind kind) {
  for (const TExportEntry& entry : kExports) {
    if (entry.kind != kind) continue;
    // Serves both as the name proposed to the dialog and as the place where the chosen path comes
    // back.
    std::string path = report_.name + entry.extension;
    if (!RunSaveFileDialog(this, entry.filter, path)) return;
    // "balance" exported as PDF becomes "balance.pdf"; a name that already has an extension is
    // kept, even one of another format.
    if (ExtractFileExt(path).empty()) path += entry.extension;
    RunGuarded(port_, [&] { ExportReport(report_, kind, path); });
    return;
  }
}
