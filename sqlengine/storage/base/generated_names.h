// Names the storage makes for objects that were given none: a fixed base
// followed, while the base is taken, by a random decimal number.
//
// Thread safety: the random numbers come from one generator behind a lock.
#ifndef MIROL_SQLENGINE_STORAGE_GENERATED_NAMES_H
#define MIROL_SQLENGINE_STORAGE_GENERATED_NAMES_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A random number from 0 to `bound` - 1.
std::int32_t TesselRandomBelow(std::int32_t bound);

// Names of definitions hold at most this many characters.
inline constexpr std::size_t kGeneratedNameMaxLength = 255;

// `base` when `taken` says it is free; otherwise `base` followed by a random
// number below `bound`, drawn again (replacing the previous number, not
// adding to it) until `taken` says the name is free.
std::string MakeFreeName(std::string_view base, std::int32_t bound,
                         const std::function<bool(const std::string&)>& taken);

// The bounds of the random suffixes: names of sequences and of unnamed NOT
// NULL and CHECK constraints take a number below 65535, action constraints
// and generated tables one below 2147483647.
inline constexpr std::int32_t kShortNameSuffixBound = 65535;
inline constexpr std::int32_t kLongNameSuffixBound = 2147483647;

#endif  // MIROL_SQLENGINE_STORAGE_GENERATED_NAMES_H
