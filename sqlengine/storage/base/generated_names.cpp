// Generated names (see the header).
#include "sqlengine/storage/base/generated_names.h"

#include <mutex>
#include <random>

std::int32_t TesselRandomBelow(std::int32_t bound) {
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::int32_t> distribution(0, bound > 0 ? bound - 1 : 0);
  std::lock_guard<std::mutex> lock(mutex);
  return distribution(generator);
}

std::string MakeFreeName(std::string_view base, std::int32_t bound,
                         const std::function<bool(const std::string&)>& taken) {
  std::string name(base.substr(0, kGeneratedNameMaxLength));
  while (taken(name)) {
    const std::string number = std::to_string(TesselRandomBelow(bound));
    // The number always fits: the base gives way to it at the length limit.
    name.assign(base.substr(0, kGeneratedNameMaxLength - number.size()));
    name += number;
  }
  return name;
}
