// The enumerations the database and the settings files store by value name:
// the kinds of paragraph and trial-balance input, the trial-balance value
// columns and the two row formulas.
//
// Each value has its stored name (spelled as stored) and the caption the
// dialogs show for it (UTF-8). A stored name becomes its value by comparing
// ASCII letters without regard to case ("p_minis_s" is P_Minis_S); an empty
// or unrecognised name has no value, and each caller says what it does then
// (the row formulas fall back to their last value).
#ifndef MIROL_APP_STORED_ENUMS_H
#define MIROL_APP_STORED_ENUMS_H

#include <optional>
#include <span>
#include <string_view>

#include "platform/text/text_case.h"

// The kind of paragraph input of a profile (B3_DATA_TYPE).
enum class TPDataType { B3, BO3, PFSDDBF, PBcomS2001, PSMI, PFSDDBF2 };
// The kind of trial-balance input of a profile (BALANCE_DATA_TYPE).
enum class TSDataType { BALANCEMAKET, SFSDDBF, SBcomS2001, SSMI };
// A value column of the trial balance: opening, turnover and closing debit
// and credit.
enum class TBAlanceCols { NSDT, NSKT, OBDT, OBKT, KSDT, KSKT };
// The difference formula of a row (DIFFERENCE_CALC_ALG).
enum class TCalcDiffType { P_Minis_S, S_Minus_P, P_Plus_S, ABSVALD };
// The rest formula of a row (REST_CALC_ALG).
enum class TCalcRestType { RAZL_Minis_RSUMA, RAZL_Plus_SUMA, RSUMA_Minus_RAZL, ABSVALR };

template <typename E>
struct TStoredEnumValue {
  E value;
  std::string_view name;     // as stored
  std::string_view caption;  // as the dialogs show it, UTF-8
};

// Every value of E in declaration order (the order gives each value's
// ordinal and the order of the dialogs' lists).
template <typename E>
std::span<const TStoredEnumValue<E>> StoredEnumValues();

template <typename E>
std::optional<E> ParseStoredName(std::string_view name) {
  for (const TStoredEnumValue<E>& entry : StoredEnumValues<E>()) {
    if (SameText(entry.name, name)) return entry.value;
  }
  return std::nullopt;
}

template <typename E>
std::string_view StoredName(E value) {
  return StoredEnumValues<E>()[static_cast<std::size_t>(value)].name;
}

template <typename E>
std::string_view StoredCaption(E value) {
  return StoredEnumValues<E>()[static_cast<std::size_t>(value)].caption;
}

template <>
std::span<const TStoredEnumValue<TPDataType>> StoredEnumValues<TPDataType>();
template <>
std::span<const TStoredEnumValue<TSDataType>> StoredEnumValues<TSDataType>();
template <>
std::span<const TStoredEnumValue<TBAlanceCols>> StoredEnumValues<TBAlanceCols>();
template <>
std::span<const TStoredEnumValue<TCalcDiffType>> StoredEnumValues<TCalcDiffType>();
template <>
std::span<const TStoredEnumValue<TCalcRestType>> StoredEnumValues<TCalcRestType>();

#endif  // MIROL_APP_STORED_ENUMS_H
