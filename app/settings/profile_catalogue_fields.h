// The stored names the catalogue's choice window shows its entries by, in
// the order of its grid's columns: the fields the catalogue's entries are
// read into (profile_catalogue.h). The window lays them out.
#ifndef MIROL_APP_SETTINGS_PROFILE_CATALOGUE_FIELDS_H
#define MIROL_APP_SETTINGS_PROFILE_CATALOGUE_FIELDS_H

struct TCatalogueGridFields {
  const char* profile;  // the entry's "Name"
  const char* name;     // its "MirolPName", the profile's name once imported
};
inline constexpr TCatalogueGridFields kCatalogueGridFields{"ProfileName", "MirolProfileName"};

#endif  // MIROL_APP_SETTINGS_PROFILE_CATALOGUE_FIELDS_H
