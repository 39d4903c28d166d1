// Two-level column titles; see grid_header.h.
#include "app/ui/grid/grid_header.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

#include "app/ui/grid/grid_model.h"

// Paints column titles on one or two levels and keeps a row of filter boxes beneath them. The free
// functions choose where a title breaks; paintSection uses the result and passes cells to
// DrawCell, which leaves the look to the style. Filter text lives in a box while the row shows and
// in filter_texts_ otherwise, and SyncFilterEditors moves it between them. Both vectors are
// indexed by logical column, so a text stays with its column when columns are moved.
// updateGeometries reserves the row's height before the boxes are laid there.
const QColor TGridHeader::kFilterBackground = QColor(255, 248, 214);

// Tries each blank and keeps the break whose wider half is narrowest; the blank itself becomes the
// newline. With letters of equal width "aa bb cccc" gives 7 for the first blank and 5 for the
// second, so it becomes "aa bb" over "cccc". On a tie the earlier blank stays.
QString BreakInTwoLines(const QString& text, const QFontMetrics& metrics) {
  QString best = text;
  int best_width = metrics.horizontalAdvance(text);
  for (int blank = text.indexOf(' '); blank >= 0; blank = text.indexOf(' ', blank + 1)) {
    const int width =
        std::max(metrics.horizontalAdvance(text.left(blank)), metrics.horizontalAdvance(text.mid(blank + 1)));
    if (width < best_width) {
      best_width = width;
      best = text.left(blank) + '\n' + text.mid(blank + 1);
    }
  }
  return best;
}

namespace {

bool IsVowel(QChar letter) {
  static const QString kVowels = QStringLiteral("аеиоуъюяѝaeiouy");
  return kVowels.contains(letter.toLower());
}

// The lines of a hyphenated break of one word: the shortest longer line,
// or nothing when the word is too short to break.
QString HyphenateWord(const QString& word, const QFontMetrics& metrics) {
  constexpr int kLeast = 2;  // letters on either line
  QString best;
  int best_width = 0;
  // Both ends keep two letters, so a word shorter than four never enters the loop and yields an
  // empty string.
  for (qsizetype cut = kLeast; cut + kLeast <= word.size(); ++cut) {
    // A cut falls after a vowel and before a letter that is no vowel. In "Наименование" these are
    // cuts 3, 5, 7 and 9; at equal letter widths, hyphen included, their longer lines are 9, 7, 8
    // and 10, so cut 5 wins: "Наиме-" over "нование".
    if (!IsVowel(word[cut - 1]) || IsVowel(word[cut]) || !word[cut].isLetter()) continue;
    const QString first = word.left(cut) + '-';
    const QString second = word.mid(cut);
    const int width = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
    if (best.isEmpty() || width < best_width) {
      best = first + '\n' + second;
      best_width = width;
    }
  }
  return best;
}

int LongestLine(const QString& text, const QFontMetrics& metrics) {
  int width = 0;
  for (const QString& line : text.split('\n')) width = std::max(width, metrics.horizontalAdvance(line));
  return width;
}

}  // namespace

// `width` decides whether to break, not where. Text with a blank is broken only there; hyphenation
// is left to a single word, which comes back whole if it has no place to cut.
QString HyphenateInTwoLines(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString at_blank = BreakInTwoLines(text, metrics);
  if (at_blank.contains('\n') || text.contains(' ')) return at_blank;
  const QString hyphenated = HyphenateWord(text, metrics);
  return hyphenated.isEmpty() ? text : hyphenated;
}

// A single word passes BreakInTwoLines unchanged, so its whole width is the starting value and a
// hyphenated form can only lower it: 12 equal letters of "Наименование" come down to 7.
int NarrowestTwoLineWidth(const QString& text, const QFontMetrics& metrics) {
  int width = LongestLine(BreakInTwoLines(text, metrics), metrics);
  if (!text.contains(' ')) {
    const QString hyphenated = HyphenateWord(text, metrics);
    if (!hyphenated.isEmpty()) width = std::min(width, LongestLine(hyphenated, metrics));
  }
  return width;
}

TGridHeader::TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
  setTextElideMode(Qt::ElideRight);
  connect(this, &QHeaderView::sectionResized, this, &TGridHeader::PlaceFilterEditors);
  connect(this, &QHeaderView::sectionMoved, this, &TGridHeader::PlaceFilterEditors);
}

QString TGridHeader::Band(int logical_index) const {
  if (model() == nullptr) return {};
  return model()->headerData(logical_index, orientation(), TGridModel::kTitleBandRole).toString();
}

// Walks outwards in shown order while the neighbour's band is equal. With bands A A B A the first
// column gives {0, 1} and the last {3, 3}: equal bands that do not touch stay separate cells. An
// index the header does not know gives {-1, -1}.
std::pair<int, int> TGridHeader::BandSpan(int logical_index) const {
  int visual = visualIndex(logical_index);
  QString band = Band(logical_index);
  if (band.isEmpty() || visual < 0) return {visual, visual};
  int first = visual;
  while (first > 0 && Band(logicalIndex(first - 1)) == band) --first;
  int last = visual;
  while (last + 1 < count() && Band(logicalIndex(last + 1)) == band) ++last;
  return {first, last};
}

bool TGridHeader::HasBands() const {
  for (int section = 0; section < count(); ++section) {
    if (!Band(section).isEmpty()) return true;
  }
  return false;
}

int TGridHeader::TitleWidth(const QString& text, const QString& band) const {
  const QFontMetrics metrics = fontMetrics();
  if (!band.isEmpty() || !HasBands()) return metrics.horizontalAdvance(text);
  // size() honours the newline and returns the wider line. Hyphenation is not counted, so a single
  // word needs its full width here; margins and the sort arrow are left to the caller.
  return metrics.size(0, BreakInTwoLines(text, metrics)).width();
}

int TGridHeader::SortIndicatorRoom() const {
  // As the style lays a title out: its label loses the arrow's room.
  QStyleOptionHeader option;
  initStyleOption(&option);
  // Only the difference of the two label widths matters, so 1000 just has to be ample: 1000
  // without the arrow and 980 with it give 20. The height is at least the size hint's, so a header
  // not yet laid out is measured at a usable height.
  option.rect = QRect(0, 0, 1000, std::max(height(), sizeHint().height()));
  option.orientation = Qt::Horizontal;
  option.state |= QStyle::State_Horizontal;
  option.sortIndicator = QStyleOptionHeader::None;
  const int without = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
  option.sortIndicator = QStyleOptionHeader::SortDown;
  const int with = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
  return std::max(0, without - with);
}

void TGridHeader::DrawCell(QPainter* painter, const QRect& rect, int logical_index, const QString& text,
                           bool title) const {
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = rect;
  option.section = logical_index;
  option.text = text;
  option.textAlignment = Qt::AlignCenter;
  option.position = QStyleOptionHeader::Middle;
  option.state |= QStyle::State_Enabled;
  // The arrow is cleared first and set again for the title cell alone; a band cell carries the
  // same logical index and would otherwise show a second arrow.
  option.sortIndicator = QStyleOptionHeader::None;
  if (title && isSortIndicatorShown() && sortIndicatorSection() == logical_index) {
    // As the header view itself draws it: ascending shows the down arrow.
    option.sortIndicator =
        sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
  }
  style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  if (!rect.isValid() || model() == nullptr) return;
  QString title = model()->headerData(logical_index, orientation(), Qt::DisplayRole).toString();
  QString band = Band(logical_index);
  const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  painter->save();
  // A band cell is drawn at its full span, wider than this section, so the clip keeps it from
  // painting over the neighbours.
  painter->setClipRect(rect);
  if (band.isEmpty()) {
    // Under a two-level header the title has two lines' height.
    if (HasBands() && fontMetrics().horizontalAdvance(title) + margins > rect.width()) {
      title = HyphenateInTwoLines(title, fontMetrics(), rect.width() - margins);
    }
    // A name column narrowed for the amounts beside it shows "Наим…"; the
    // sort arrow takes its room first.
    const int arrow =
        isSortIndicatorShown() && sortIndicatorSection() == logical_index ? SortIndicatorRoom() : 0;
    // Eliding treats the title as one line, so a title already broken in two is drawn as it is.
    if (!title.contains('\n')) {
      title = fontMetrics().elidedText(title, textElideMode(), rect.width() - margins - arrow);
    }
    DrawCell(painter, rect, logical_index, title, true);
    painter->restore();
    return;
  }
  // The band cell spans its columns; each column draws its own part of it,
  // so any part of the header can be repainted alone.
  auto [first, last] = BandSpan(logical_index);
  // The span runs from the left edge of its first column to the right edge of its last. Columns of
  // 60 and 80 starting at 100 both draw the band from 100 to 240, and its centred text joins up
  // across their clips.
  int left = sectionViewportPosition(logicalIndex(first));
  int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
  int band_height = rect.height() / 2;
  DrawCell(painter, QRect(left, rect.top(), right - left, band_height), logical_index, band, false);
  title = fontMetrics().elidedText(title, textElideMode(), rect.width() - margins);
  DrawCell(painter, QRect(rect.left(), rect.top() + band_height, rect.width(), rect.height() - band_height),
           logical_index, title, true);
  painter->restore();
}

QSize TGridHeader::sectionSizeFromContents(int logical_index) const {
  QSize size = QHeaderView::sectionSizeFromContents(logical_index);
  // Every column gets the double height once one has a band, since all sections share the header's
  // height.
  if (HasBands()) size.setHeight(size.height() * 2);
  return size;
}

// ---- Filter row -------------------------------------------------------------------

int TGridHeader::FilterHeight() const {
  if (!filter_visible_) return 0;
  // A throwaway box supplies the height, so room can be reserved before any real box exists.
  QLineEdit probe;
  return probe.sizeHint().height();
}

void TGridHeader::SetFilterVisible(bool visible) {
  if (visible == filter_visible_) return;
  filter_visible_ = visible;
  // The flag must be set before this call, which reads it to decide whether to build boxes or only
  // save their texts and drop them. The geometry calls then work with the new set.
  SyncFilterEditors();
  updateGeometries();
  updateGeometry();
}

QString TGridHeader::FilterText(int logical_index) const {
  if (logical_index < 0 || logical_index >= static_cast<int>(filter_texts_.size())) return {};
  // Typing changes the box alone; filter_texts_ catches up at the next SyncFilterEditors, so an
  // open box has the say.
  if (QLineEdit* editor = FilterEditor(logical_index)) return editor->text();
  return filter_texts_[static_cast<size_t>(logical_index)];
}

void TGridHeader::SetFilterText(int logical_index, const QString& text) {
  if (logical_index < 0) return;
  if (logical_index >= static_cast<int>(filter_texts_.size())) {
    filter_texts_.resize(static_cast<size_t>(logical_index) + 1);
  }
  filter_texts_[static_cast<size_t>(logical_index)] = text;
  if (QLineEdit* editor = FilterEditor(logical_index)) editor->setText(text);
}

QLineEdit* TGridHeader::FilterEditor(int logical_index) const {
  if (logical_index < 0 || logical_index >= static_cast<int>(filter_editors_.size())) {
    return nullptr;
  }
  return filter_editors_[static_cast<size_t>(logical_index)];
}

// Rebuilds the boxes from scratch, saving their texts first. The text vector only grows: going
// from five columns to three makes three boxes and keeps all five texts.
void TGridHeader::SyncFilterEditors() {
  for (size_t i = 0; i < filter_editors_.size(); ++i) {
    if (i >= filter_texts_.size()) filter_texts_.resize(i + 1);
    filter_texts_[i] = filter_editors_[i]->text();
    filter_editors_[i]->hide();
    // Deletion waits for the event loop, so a box is not destroyed while its own returnPressed is
    // still being handled; hiding it first takes it off the screen meanwhile.
    filter_editors_[i]->deleteLater();
  }
  filter_editors_.clear();
  if (!filter_visible_) return;
  if (static_cast<int>(filter_texts_.size()) < count()) {
    filter_texts_.resize(static_cast<size_t>(count()));
  }
  for (int section = 0; section < count(); ++section) {
    auto* editor = new QLineEdit(this);
    // Looking like a row of cells, the boxes took accounts typed as new
    // lines, which "Запис" never saw: a filter must look like one.
    editor->setPlaceholderText(QString::fromUtf8(kFilterPlaceholder));
    editor->setToolTip(QString::fromUtf8(kFilterToolTip));
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, kFilterBackground);
    editor->setPalette(palette);
    editor->setText(filter_texts_[static_cast<size_t>(section)]);
    connect(editor, &QLineEdit::returnPressed, this, &TGridHeader::FilterEdited);
    filter_editors_.push_back(editor);
  }
  PlaceFilterEditors();
}

void TGridHeader::PlaceFilterEditors() {
  int height = FilterHeight();
  // The boxes are children of the header, not of its viewport, so they sit in the bottom margin: a
  // viewport 24 high at 0 has its bottom at 23 and the row starts at 24.
  int top = viewport()->geometry().bottom() + 1;
  for (int section = 0; section < static_cast<int>(filter_editors_.size()); ++section) {
    QLineEdit* editor = filter_editors_[static_cast<size_t>(section)];
    // There can be more boxes than columns until the next sync; the surplus is hidden rather than
    // placed by a section that no longer exists.
    if (section >= count() || isSectionHidden(section)) {
      editor->hide();
      continue;
    }
    editor->setGeometry(viewport()->x() + sectionViewportPosition(section), top, sectionSize(section), height);
    editor->show();
  }
}

QSize TGridHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  size.setHeight(size.height() + FilterHeight());
  return size;
}

void TGridHeader::updateGeometries() {
  // The margin comes first because PlaceFilterEditors reads the viewport's bottom edge. It must
  // equal the height sizeHint adds, or the row would take space from the titles.
  setViewportMargins(0, 0, 0, FilterHeight());
  QHeaderView::updateGeometries();
  // A changed column count calls for new boxes; SyncFilterEditors places them itself.
  if (filter_visible_ && static_cast<int>(filter_editors_.size()) != count()) {
    SyncFilterEditors();
  } else {
    PlaceFilterEditors();
  }
}
