// The installation data; see configuration.h.
#include "app/data/configuration.h"

#include <string_view>

#include "platform/io/settings_store.h"

namespace {

// Reads the organisation's details and the web addresses from one settings key into a fresh
// TConfiguration, which Read returns by value.
constexpr std::string_view kConfigurationKey = "SOFTWARE\\Kelvora\\Mirol\\";
constexpr const char* kDefaultMakerWebAddress = "https://www.kelvora.bg/";

}  // namespace

TConfiguration TConfiguration::Read(const TSettingsStore& store) {
  TConfiguration configuration;
  store.ReadString(kConfigurationKey, "OrganisationCode", &configuration.organisation_code);
  store.ReadString(kConfigurationKey, "OrganisationName", &configuration.organisation_name);
  // ReadString's result decides here: false brings in the built-in address. The other three reads
  // ignore it, having no default to put in place.
  if (!store.ReadString(kConfigurationKey, "MakerWebAddress", &configuration.maker_web_address)) {
    configuration.maker_web_address = kDefaultMakerWebAddress;
  }
  store.ReadString(kConfigurationKey, "ProfileCatalogueAddress", &configuration.profile_catalogue_address);
  return configuration;
}
