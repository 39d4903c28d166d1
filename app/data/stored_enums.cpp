// The value names and captions of the stored enumerations; see
// stored_enums.h.
#include "app/data/stored_enums.h"

#include <array>

namespace {

using P = TStoredEnumValue<TPDataType>;
// Each table in turn ties an enumerator to its name text and its Bulgarian caption, and a
// StoredEnumValues specialization below hands it out. The array size is deduced, so a new entry
// reaches callers without a count to update.
constexpr std::array kPDataTypes = {
    P{TPDataType::B3, "B3", "Б3 - работна книга (.xls, .xlsx)"},
    P{TPDataType::BO3, "BO3", "БО 3 - работна книга (преди 2013)"},
    P{TPDataType::PFSDDBF, "PFSDDBF", "Общини - BDJ - DBF"},
    P{TPDataType::PBcomS2001, "PBcomS2001", "BcomS2001 - DBF"},
    P{TPDataType::PSMI, "PSMI", "Потребителско описание"},
    P{TPDataType::PFSDDBF2, "PFSDDBF2", "Общини - ФСД - DBF"},
};

using S = TStoredEnumValue<TSDataType>;
constexpr std::array kSDataTypes = {
    S{TSDataType::BALANCEMAKET, "BALANCEMAKET", "BALANCE-MAKET - работна книга (.xls, .xlsx)"},
    S{TSDataType::SFSDDBF, "SFSDDBF", "Общини - DBF"},
    S{TSDataType::SBcomS2001, "SBcomS2001", "BcomS2001 - DBF"},
    S{TSDataType::SSMI, "SSMI", "Потребителско описание"},
};

using C = TStoredEnumValue<TBAlanceCols>;
constexpr std::array kBalanceCols = {
    C{TBAlanceCols::NSDT, "NSDT", "НС Дебит"}, C{TBAlanceCols::NSKT, "NSKT", "НС Кредит"},
    C{TBAlanceCols::OBDT, "OBDT", "ОБ Дебит"}, C{TBAlanceCols::OBKT, "OBKT", "ОБ Кредит"},
    C{TBAlanceCols::KSDT, "KSDT", "КС Дебит"}, C{TBAlanceCols::KSKT, "KSKT", "КС Кредит"},
};

using D = TStoredEnumValue<TCalcDiffType>;
// These names are what DIFFERENCE_CALC_ALG holds, so respelling one turns existing rows into
// unknown names, which fall back to ABSVALD. With P = 100 and S = -100 that matters: P_Minis_S
// gives 200, while ABSVALD gives 0.
constexpr std::array kCalcDiffTypes = {
    D{TCalcDiffType::P_Minis_S, "P_Minis_S", "[Параграфи] - [Сметки]"},
    D{TCalcDiffType::S_Minus_P, "S_Minus_P", "[Сметки] - [Параграфи]"},
    D{TCalcDiffType::P_Plus_S, "P_Plus_S", "[Параграфи] + [Сметки]"},
    D{TCalcDiffType::ABSVALD, "ABSVALD", "abs[Параграфи] - abs[Сметки]"},
};

using R = TStoredEnumValue<TCalcRestType>;
// Names as held in REST_CALC_ALG, with ABSVALR as the fall-back for an unknown one. The order of
// the operands decides the sign: for D = 50 and R = 20, RAZL_Minis_RSUMA gives 30 and
// RSUMA_Minus_RAZL gives -30.
constexpr std::array kCalcRestTypes = {
    R{TCalcRestType::RAZL_Minis_RSUMA, "RAZL_Minis_RSUMA", "[Разлика]-[Разпределена сума]"},
    R{TCalcRestType::RAZL_Plus_SUMA, "RAZL_Plus_SUMA", "[Разлика]+[Разпределена сума]"},
    R{TCalcRestType::RSUMA_Minus_RAZL, "RSUMA_Minus_RAZL", "[Разпределена сума]-[Разлика]"},
    R{TCalcRestType::ABSVALR, "ABSVALR", "abs[Разпределена сума]-abs[Разлика]"},
};

}  // namespace

template <>
std::span<const TStoredEnumValue<TPDataType>> StoredEnumValues<TPDataType>() {
  // The span only refers to the table, which lives as long as the program, so callers may keep it.
  return kPDataTypes;
}
template <>
std::span<const TStoredEnumValue<TSDataType>> StoredEnumValues<TSDataType>() {
  return kSDataTypes;
}
template <>
std::span<const TStoredEnumValue<TBAlanceCols>> StoredEnumValues<TBAlanceCols>() {
  return kBalanceCols;
}
template <>
std::span<const TStoredEnumValue<TCalcDiffType>> StoredEnumValues<TCalcDiffType>() {
  return kCalcDiffTypes;
}
// The tables have internal linkage, so other source files reach them only through these
// specializations.
template <>
std::span<const TStoredEnumValue<TCalcRestType>> StoredEnumValues<TCalcRestType>() {
  return kCalcRestTypes;
}
