// File and folder choosers; see file_dialogs.h.
#include "app/ui/common/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

// The folder of the last choice confirmed in this run.
QString& LastFolder() {
  // Handed out by reference so that the choosers below can assign to it; empty until one of them
  // is confirmed.
  static QString folder;
  return folder;
}

// An existing folder stands for itself; anything else, such as a save name not on disk yet, gives
// the folder part of its path.
QString FolderOf(const QString& chosen) {
  const QFileInfo info(chosen);
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

}  // namespace

QString DialogStartFolder(const std::string& current, const QString& last_folder) {
  if (!current.empty()) {
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(current)));
    // A relative name would resolve against the working folder, so it is passed over.
    if (info.isAbsolute()) {
      if (info.isDir()) return info.absoluteFilePath();
      // A file that is gone still leads to its folder while that exists: /a/b.xls gives /a.
      if (info.dir().exists()) return info.absolutePath();
    }
  }
  // Checked again at each use, since the folder may have been removed after it was chosen.
  if (!last_folder.isEmpty() && QFileInfo(last_folder).isDir()) return last_folder;
  return QDir::homePath();
}

QString QtFileFilter(std::string_view filter) {
  const QStringList parts =
      QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(QLatin1Char('|'));
  QStringList entries;
  // Steps over whole pairs; a last caption without a mask is dropped, and an empty filter gives an
  // empty result.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i].trimmed();
    if (caption.endsWith(QLatin1Char(')'))) {
      const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
      if (open >= 0) caption = caption.left(open).trimmed();
    }
    QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& mask : masks) mask = mask.trimmed();
    // "Excel (old)|*.xls; *.xlsx" becomes "Excel (*.xls *.xlsx)".
    entries.push_back(caption + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return entries.join(QStringLiteral(";;"));
}

bool RunOpenFileDialog(QWidget* parent, const std::string& filter, std::string& file_name) {
  const QString chosen =
      QFileDialog::getOpenFileName(parent, QString(), DialogStartFolder(file_name, LastFolder()), QtFileFilter(filter));
  // A cancel leaves both the caller's name and the remembered folder as they were.
  if (chosen.isEmpty()) return false;
  LastFolder() = FolderOf(chosen);
  file_name = QFile::encodeName(chosen).toStdString();
  return true;
}

bool RunSaveFileDialog(QWidget* parent, const std::string& filter, std::string& file_name) {
  // The proposed name goes into the start folder unless it has a folder of
  // its own.
  QString proposed = QString::fromUtf8(file_name);
  if (QFileInfo(proposed).isRelative()) {
    // The empty current choice makes DialogStartFolder go straight to the last folder: "r.xls"
    // after a choice in /d is proposed as /d/r.xls.
    proposed = QDir(DialogStartFolder(std::string(), LastFolder())).filePath(proposed);
  }
  const QString chosen = QFileDialog::getSaveFileName(parent, QString(), proposed, QtFileFilter(filter));
  if (chosen.isEmpty()) return false;
  LastFolder() = FolderOf(chosen);
  file_name = QFile::encodeName(chosen).toStdString();
  return true;
}

bool RunFolderDialog(QWidget* parent, std::string& folder) {
  const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), DialogStartFolder(folder, LastFolder()));
  if (chosen.isEmpty()) return false;
  LastFolder() = FolderOf(chosen);
  folder = QFile::encodeName(chosen).toStdString();
  return true;
}
