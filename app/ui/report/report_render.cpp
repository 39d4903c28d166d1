// Rendering filled reports; see report_render.h.
#include "app/ui/report/report_render.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextOption>
#include <QTextDocumentWriter>

#include "app/report/report_template.h"

namespace {

// Turns a filled report into pages. ReportDocument makes a rich-text document from the HTML, and
// PaintReport lays it out for a given device and draws it slice by slice with the footer below.
// ReportPdf runs that painting on a PDF writer, while ReportOdf hands the unpaged document to Qt's
// document writer. Every call builds its own document, so no state passes from one rendering to
// the next.
constexpr double kFooterPoints = 7.5;
// The footer's band: one line of footer text and a little air above it.
constexpr double kFooterLines = 2.2;
constexpr int kPdfResolution = 300;

// `page` counts from 1. With page 2 of 5, "[Page] / [TotalPages]" becomes "2 / 5".
QString FooterText(const TFilledReport& report, int page, int pages) {
  QString text = QString::fromStdString(report.page_footer);
  text.replace(QStringLiteral("[Page]"), QString::number(page));
  text.replace(QStringLiteral("[TotalPages]"), QString::number(pages));
  return text;
}

}  // namespace

QPageLayout ReportPageLayout(const TFilledReport& report) {
  const double margin = report.margin_mm;
  return QPageLayout(QPageSize(QPageSize::A4), report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
}

std::unique_ptr<QTextDocument> ReportDocument(const TFilledReport& report) {
  auto document = std::make_unique<QTextDocument>();
  // The page margins come from the device's layout; the document's own default margin would be
  // added to them.
  document->setDocumentMargin(0);
  // Lines break between words only: the default breaks a word that does not
  // fit anywhere, and a figure broken after "460 000 000 000 000,0" reads as
  // another figure. A table's column widens to its widest figure instead.
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::WordWrap);
  document->setDefaultTextOption(option);
  document->setHtml(QString::fromStdString(report.html));
  return document;
}

int PaintReport(const TFilledReport& report, QPagedPaintDevice& device) {
  std::unique_ptr<QTextDocument> document = ReportDocument(report);
  QPainter painter(&device);
  // The device could not be opened for painting, so no page is drawn and the count is 0.
  if (!painter.isActive()) return 0;
  // Makes the text measured at the device's resolution. It has to come before the page size and
  // pageCount(), or lines and pages would break by other metrics than those drawn.
  document->documentLayout()->setPaintDevice(&device);
  QFont footer_font(QStringLiteral("DejaVu Sans"));
  footer_font.setPointSizeF(kFooterPoints);
  footer_font = QFont(footer_font, &device);
  const QFontMetricsF metrics(footer_font, &device);
  const bool has_footer = !report.page_footer.empty();
  const double footer_height = has_footer ? metrics.height() * kFooterLines : 0;
  const double width = device.width();
  // With a device height of 3000 and a footer line height of 40, the footer takes 88 and the body
  // 2912.
  const double body_height = device.height() - footer_height;
  document->setTextWidth(width);
  document->setPageSize(QSizeF(width, body_height));
  const int pages = document->pageCount();
  for (int page = 0; page < pages; ++page) {
    // The device starts on its first page, so a new one is begun only from the second on.
    if (page > 0) device.newPage();
    painter.save();
    // Moves this page's slice of the document to the top: with a body of 2912, the second page
    // shows document heights 2912 to 5824. The clip below is in document coordinates for the same
    // reason.
    painter.translate(0, -page * body_height);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, page * body_height, width, body_height);
    painter.setClipRect(context.clip);
    document->documentLayout()->draw(&painter, context);
    // Drops the shift and the clip, both of which would keep the footer out of its band.
    painter.restore();
    if (has_footer) {
      painter.setFont(footer_font);
      painter.setPen(Qt::darkGray);
      painter.drawLine(QPointF(0, body_height + metrics.height() * 0.6),
                       QPointF(width, body_height + metrics.height() * 0.6));
      // The text starts one line height down and is 1.2 high, so it ends at 2.2, exactly the band
      // reserved by kFooterLines.
      painter.drawText(QRectF(0, body_height + metrics.height(), width, metrics.height() * 1.2),
                       Qt::AlignRight | Qt::AlignVCenter, FooterText(report, page + 1, pages));
    }
  }
  return pages;
}

QByteArray ReportPdf(const TFilledReport& report) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    // Set before painting, since device.width() depends on it: 190 mm between the margins is about
    // 2244 dots at 300 per inch.
    writer.setResolution(kPdfResolution);
    writer.setTitle(QString::fromStdString(report.name));
    writer.setCreator(QStringLiteral("МИРОЛ Равнение"));
    writer.setPageLayout(ReportPageLayout(report));
    PaintReport(report, writer);
  }
  return bytes;
}

// Does not go through PaintReport, so the page footer and the report's page layout are not part of
// the result. The format is named because a buffer has no file suffix to tell it from.
QByteArray ReportOdf(const TFilledReport& report) {
  std::unique_ptr<QTextDocument> document = ReportDocument(report);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QTextDocumentWriter writer(&buffer, "odf");
  writer.write(document.get());
  return bytes;
}
