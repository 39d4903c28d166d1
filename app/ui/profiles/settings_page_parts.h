// What the pages of the profile-settings window share: their texts and the
// framed groups their editors stand in. Included by the pages' sources
// only.
#ifndef MIROL_APP_UI_PROFILES_SETTINGS_PAGE_PARTS_H
#define MIROL_APP_UI_PROFILES_SETTINGS_PAGE_PARTS_H

#include <QGroupBox>
#include <QString>

#include <string_view>

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

inline QGroupBox* Group(const char* caption, QWidget* parent) { return new QGroupBox(Text(caption), parent); }

#endif  // MIROL_APP_UI_PROFILES_SETTINGS_PAGE_PARTS_H
