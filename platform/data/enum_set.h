// A set of values of a small enumeration, the stand-in for the class
// library's Pascal sets (TLocateOptions, TIndexOptions, ...).
//
// Values must lie in 0..31. Intentionally copyable: a set is a value.
#ifndef MIROL_PLATFORM_ENUM_SET_H
#define MIROL_PLATFORM_ENUM_SET_H

#include <cstdint>
#include <initializer_list>

template <typename TEnum>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<TEnum> values) {
    for (TEnum value : values) bits_ |= Bit(value);
  }

  constexpr bool Contains(TEnum value) const { return (bits_ & Bit(value)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Include(TEnum value) { bits_ |= Bit(value); }
  constexpr void Exclude(TEnum value) { bits_ &= ~Bit(value); }
  constexpr uint32_t Bits() const { return bits_; }

  friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.bits_ == b.bits_; }
  friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) {
    TEnumSet result;
    result.bits_ = a.bits_ | b.bits_;
    return result;
  }

 private:
  static constexpr uint32_t Bit(TEnum value) { return uint32_t{1} << static_cast<unsigned>(value); }

  uint32_t bits_ = 0;  // bit n set: the value n is in the set
};

#endif  // MIROL_PLATFORM_ENUM_SET_H
