// The plain text of a rich-text (RTF) document, for values that another
// program stored as rich text where this program keeps plain text (the
// audit conclusion).
//
// In and out is Windows-1251 text. Groups of destinations that hold no text
// of the document (font, colour and style tables, document information,
// pictures and every "{\*...}" group) are left out; \par and \line become
// "\r\n", \tab a tab; \'hh is the byte hh; \uN is the character N in
// Windows-1251 ("?" when it has none), its \ucN substitute characters
// skipped; escaped "\\", "\{" and "\}" are the characters themselves.
// Text that does not begin with "{\rtf" is returned unchanged; broken rich
// text (unbalanced groups, a cut-off control word) gives what was read up to
// the break, never a read past the end.
//
// Thread safety: a pure function.
#ifndef MIROL_APP_UTIL_RTF_TEXT_H
#define MIROL_APP_UTIL_RTF_TEXT_H

#include <string>
#include <string_view>

// Whether the text is rich text: it begins with "{\rtf".
bool IsRichText(std::string_view text);

std::string RichTextToPlain(std::string_view text);

#endif  // MIROL_APP_UTIL_RTF_TEXT_H
