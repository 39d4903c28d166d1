// File and folder choosers; see file_dialogs.h.
#include "app/ui/file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>

// Shows the open, save and folder choosers and hands the chosen path back through a reference
// parameter, in the encoding QFile uses for file names. A cancelled dialog returns false and
// leaves that string untouched. Both file choosers first turn their '|'-separated caption and mask
// pairs into Qt's ";;"-separated filter list.
QString QtFileFilter(std::string_view filter) {
  const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size()))
                                .split(QLatin1Char('|'));
  QStringList entries;
  // A last caption with no mask after it is dropped, so an empty filter yields an empty string.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i].trimmed();
    // Cuts the caption's own mask list so it isn't shown twice: "Text (*.txt)|*.txt;*.log" becomes
    // "Text (*.txt *.log)".
    if (caption.endsWith(QLatin1Char(')'))) {
      const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
      if (open >= 0) caption = caption.left(open).trimmed();
    }
    QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& mask : masks) mask = mask.trimmed();
    entries.push_back(caption + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) +
                      QLatin1Char(')'));
  }
  return entries.join(QStringLiteral(";;"));
}

bool RunOpenFileDialog(QWidget* parent, const std::string& filter, std::string& file_name) {
  const QString chosen = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                      QtFileFilter(filter));
  if (chosen.isEmpty()) return false;
  file_name = QFile::encodeName(chosen).toStdString();
  return true;
}

bool RunSaveFileDialog(QWidget* parent, const std::string& filter, std::string& file_name) {
  // Here file_name is also input: its old value is the dialog's starting selection.
  const QString chosen = QFileDialog::getSaveFileName(parent, QString(), QString::fromUtf8(file_name),
                                                      QtFileFilter(filter));
  if (chosen.isEmpty()) return false;
  file_name = QFile::encodeName(chosen).toStdString();
  return true;
}

bool RunFolderDialog(QWidget* parent, std::string& folder) {
  const QString chosen = QFileDialog::getExistingDirectory(parent);
  if (chosen.isEmpty()) return false;
  folder = QFile::encodeName(chosen).toStdString();
  return true;
}
