// The digests ("sign") of the report and profile-settings files: MD5
// (RFC 1321) of the plain concatenation, without separators, of chosen
// values of the document, written as 32 upper-case hexadecimal digits. An
// absent value contributes the empty text; a document without covered
// values has the MD5 of the empty text.
//
// Report digest, values in this order:
//   1. the root's division_shif, then its division_name;
//   2. for each child of the root named exactly "rows", for each of its
//      children (a row, whatever its name):
//        the row's number;
//        the text of the first child of its osn_razlika child (the note's
//        CDATA node; empty without one);
//        then each child of the row in order:
//          "smetka":   val_col, shif, value, sign, tip
//          "paragraf": shif, value, sign, address
//          "razlika":  smetka, val_col, value, tip
//          anything else nothing.
//   Nothing else counts: not the trial-balance sections, not the other root
//   or row attributes, not the smetka's user, not the sign element itself.
// Profile-settings digest, values in this order:
//   1. every attribute of the root, in document order;
//   2. for each child of the root named exactly "rows", for each row, for
//      each child of the row in order:
//          "paragraf": shif, name, address, sign
//          "smetka":   shif, name, address, value_col, sign, smetki_id
//          anything else nothing.
//
// Child names in the walks compare exactly ("Rows" is not "rows");
// attributes and the osn_razlika child are found without regard to case
// (xml_document.h). Writers compute the digest before they add the sign
// element as the root's last child; readers compute it over the document as
// read, sign included, since neither digest looks at it.
//
// The content digest of a report file: the format's digest leaves out the
// row formula names, the trial-balance sections, the period and the rows'
// derived figures, so an edit of those passed as a valid file. This program
// also writes, as the root's last child after the sign,
//   <content_sign>32 upper-case hexadecimal digits</content_sign>
// the MD5 of the whole inflated text as written, with those 32 digits
// replaced by 32 "0" (so the text can be digested with the element in its
// place). Readers that do not know the element ignore it, as they ignore
// any element they do not walk.
//
// Thread safety: pure functions of the document.
#ifndef MIROL_APP_UTIL_XML_SIGN_H
#define MIROL_APP_UTIL_XML_SIGN_H

#include <string>
#include <string_view>

class TXmlDocument;

// The MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// The report digest; a document without a root digests nothing.
std::string CalcReportSign(const TXmlDocument& document);
// True when the root has a child element named "sign" (any case, the first)
// whose text is CalcReportSign exactly, letter case included.
bool CheckReportSign(const TXmlDocument& document);
// The profile-settings digest.
std::string CalcProfileSign(const TXmlDocument& document);

// The text of a report document as SaveToString writes it, with its
// content digest added as the root's last child. REQUIRES: a root with at
// least one child (the sign).
std::string SealReportText(const TXmlDocument& document);

enum class TContentSign : unsigned char {
  kAbsent,   // no content_sign element: an older file, or another program's
  kMatches,  // the text is as this program wrote it
  kDiffers,  // the text was changed after it was written
};
// The content digest of an inflated report text.
TContentSign CheckContentSign(std::string_view text);

#endif  // MIROL_APP_UTIL_XML_SIGN_H
