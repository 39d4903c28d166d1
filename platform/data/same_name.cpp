/*
 * Compares names byte by byte after folding each byte to upper case, without using the system
 * locale.
 */
#include "platform/data/same_name.h"

unsigned char AnsiUpperChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  // This block folds by a fixed distance, 0xE0 to 0xC0 up to 0xFF to 0xDF; the letters below it
  // have no common distance and need the table.
  if (c >= 0xE0) return static_cast<unsigned char>(c - 0x20);  // а..я
  switch (c) {
    case 0x83: return 0x81;  // ѓ
    case 0x90: return 0x80;  // ђ
    case 0x9A: return 0x8A;  // љ
    case 0x9C: return 0x8C;  // њ
    case 0x9D: return 0x8D;  // ќ
    case 0x9E: return 0x8E;  // ћ
    case 0x9F: return 0x8F;  // џ
    case 0xA2: return 0xA1;  // ў
    case 0xB3: return 0xB2;  // і
    case 0xB4: return 0xA5;  // ґ
    case 0xB8: return 0xA8;  // ё
    case 0xBA: return 0xAA;  // є
    case 0xBC: return 0xA3;  // ј
    case 0xBE: return 0xBD;  // ѕ
    case 0xBF: return 0xAF;  // ї
    default: return c;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  // One letter is one byte, so equal names have equal lengths; this also keeps b[i] in range.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AnsiUpperChar(static_cast<unsigned char>(a[i])) !=
        AnsiUpperChar(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
