// Installation data, read from the settings store (the registry stand-in)
// under "SOFTWARE\Kelvora\Mirol\". Texts are UTF-8.
#ifndef MIROL_APP_CONFIGURATION_H
#define MIROL_APP_CONFIGURATION_H

#include <string>

class TSettingsStore;

struct TConfiguration {
  std::string organisation_code;          // OrganisationCode
  std::string organisation_name;          // OrganisationName
  std::string maker_web_address;          // MakerWebAddress: the status-bar link
  std::string profile_catalogue_address;  // ProfileCatalogueAddress: empty when not set

  static TConfiguration Read(const TSettingsStore& store);
};

#endif  // MIROL_APP_CONFIGURATION_H
