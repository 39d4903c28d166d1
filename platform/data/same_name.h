// The framework's rule for names (fields, field definitions, indexes,
// parameters): two names are one when their Windows-1251 letters agree
// without regard to case. Kept apart from the lists that use it, so that a
// list and the index over its names both include the rule and not each
// other.
#ifndef MIROL_PLATFORM_SAME_NAME_H
#define MIROL_PLATFORM_SAME_NAME_H

#include <string_view>

//! The upper-case form of one byte of Windows-1251 text (Latin and Cyrillic
//! letters; other bytes unchanged).
unsigned char AnsiUpperChar(unsigned char c);
//! Equality of two Windows-1251 texts without regard to case; how the
//! framework compares names (fields, indexes, parameters) and, for Locate
//! with loCaseInsensitive, text values.
bool SameName(std::string_view a, std::string_view b);

#endif  // MIROL_PLATFORM_SAME_NAME_H
