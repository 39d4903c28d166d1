// The report and profile-settings digests: the values and their order, what
// lies outside them, the check of a stored sign, and their survival through
// the text form with hostile values.
#include "app/util/xml_sign.h"

#include <gtest/gtest.h>

#include <string>

#include "app/util/xml_document.h"

namespace {

// Builds documents in memory, calculates their digest and compares it with Md5Hex over the covered
// values joined by hand. Most report tests start from BuildReport and then change one part to see
// whether the digest follows. The sign element lies outside the digest, so it can be added after
// the calculation without making itself wrong; changes to covered values must come before it. This
// constant is the MD5 of no bytes, the result when a document has nothing to cover.
constexpr const char* kEmptyMd5 = "D41D8CD98F00B204E9800998ECF8427E";

// A report document with every kind of covered and uncovered value.
void BuildReport(TXmlDocument& document, const std::string& note = "бележка") {
  TXmlNode& root = document.SetRoot("report");
  // None of these seven attributes enters the digest. Each value is its own name plus "!", so one
  // taken in by mistake would alter the result.
  for (const char* name : {"profile", "created_date", "created_time", "period_begin",
                           "period_end", "version", "profile_tstamp"}) {
    root.AddAttribute(name, std::string(name) + "!");
  }
  root.AddAttribute("division_shif", "0001");
  root.AddAttribute("division_name", "Община");
  TXmlNode& rows = root.AddElement("rows");
  TXmlNode& row = rows.AddElement("row");
  row.AddAttribute("number", "7");
  row.AddAttribute("razlika", "1,5");
  row.AddAttribute("r_suma", "2");
  row.AddAttribute("ostatak", "3");
  row.AddElement("osn_razlika").AddCData(note);
  TXmlNode& paragraph = row.AddElement("paragraf");
  paragraph.AddAttribute("shif", "1-01");
  paragraph.AddAttribute("value", "100,25");
  paragraph.AddAttribute("sign", "+");
  paragraph.AddAttribute("address", "C12");
  TXmlNode& account = row.AddElement("smetka");
  account.AddAttribute("val_col", "KSDT");
  account.AddAttribute("shif", "4011");
  account.AddAttribute("value", "60");
  account.AddAttribute("sign", "-");
  account.AddAttribute("tip", "1");
  account.AddAttribute("user", "0");
  TXmlNode& distribution = row.AddElement("razlika");
  distribution.AddAttribute("smetka", "4012");
  distribution.AddAttribute("val_col", "OBDT");
  distribution.AddAttribute("value", "5,5");
  // An empty value adds nothing to the joined text, so this element contributes "4012OBDT5,5".
  distribution.AddAttribute("tip", "");
  TXmlNode& balance = root.AddElement("TBALANCE").AddElement("line");
  balance.AddAttribute("smetka", "4012");
  balance.AddAttribute("sum", "5,5");
}

TEST(XmlSignTest, Md5AsUpperCaseHexadecimal) {
  EXPECT_EQ(Md5Hex(""), kEmptyMd5);
  EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // One byte above the ASCII range is hashed as that single byte, with no conversion to another
  // encoding.
  EXPECT_EQ(Md5Hex("\xE0"), "EC2D11028766E06AC33648E2F0A67320");
}

TEST(XmlSignTest, ReportDigestConcatenatesTheCoveredValuesInOrder) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  BuildReport(document);
  // The values are joined without separators: the two division attributes, the row number, the
  // note, then paragraph, account and distribution. "1-01100,25+C12" is shif "1-01", value
  // "100,25", sign "+" and address "C12".
  EXPECT_EQ(CalcReportSign(document),
            Md5Hex("0001Община" "7" "бележка" "1-01100,25+C12" "KSDT401160-1" "4012OBDT5,5"));
}

TEST(XmlSignTest, ReportWithoutCoveredValuesHasTheDigestOfNothing) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  // A document without a root is accepted and gives the same digest as one with nothing covered.
  EXPECT_EQ(CalcReportSign(document), kEmptyMd5);
  TXmlNode& root = document.SetRoot("report");
  root.AddAttribute("profile", "P");
  root.AddElement("TBALANCE").AddElement("line").AddAttribute("sum", "1");
  EXPECT_EQ(CalcReportSign(document), kEmptyMd5);
  // An empty rows element and a row without its note count nothing either.
  root.AddElement("rows").AddElement("row");
  EXPECT_EQ(CalcReportSign(document), kEmptyMd5);
}

TEST(XmlSignTest, WhatLiesOutsideTheReportDigest) {
  TXmlDocument base(TXmlEscaping::kCharacterReferences);
  BuildReport(base);
  const std::string digest = CalcReportSign(base);

  // Each change keeps (false) or breaks (true) the digest.
  struct TCase {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each one reaches its
    // node from the root it is given.
    void (*change)(TXmlNode& root);
    bool breaks;
  };
  // The last case names the row "x" and still breaks the digest: the children of a rows element
  // count whatever their name. The rows elements themselves must be named exactly so, hence "Rows"
  // changes nothing, while a second "rows" is taken in.
  const TCase cases[] = {
      {"a trial-balance value", [](TXmlNode& r) { r.FindElement("TBALANCE")->Child(0).SetAttribute("sum", "9"); }, false},
      {"the trial-balance section removed", [](TXmlNode& r) { r.RemoveChild(2); }, false},
      {"the profile and the dates", [](TXmlNode& r) { r.SetAttribute("profile", "X"); r.SetAttribute("created_date", "X"); }, false},
      {"the row's difference, sum and rest", [](TXmlNode& r) {
         // The attribute "razlika" of a row is not its child element "razlika": the attribute lies
         // outside the digest, the element's values inside.
         TXmlNode& row = r.FindElement("rows")->Child(0);
         row.SetAttribute("razlika", "9"); row.SetAttribute("r_suma", "9"); row.SetAttribute("ostatak", "9"); }, false},
      {"the account's user", [](TXmlNode& r) { r.FindElement("rows")->Child(0).FindElement("smetka")->SetAttribute("user", "1"); }, false},
      {"a sign element", [](TXmlNode& r) { r.AddElement("sign").SetText("X"); }, false},
      {"an unknown child of a row", [](TXmlNode& r) { r.FindElement("rows")->Child(0).AddElement("other").AddAttribute("value", "1"); }, false},
      {"a second rows element named in other case", [](TXmlNode& r) { r.AddElement("Rows").AddElement("row").AddAttribute("number", "8"); }, false},
      {"a paragraph's value", [](TXmlNode& r) { r.FindElement("rows")->Child(0).FindElement("paragraf")->SetAttribute("value", "100,26"); }, true},
      {"an account's column", [](TXmlNode& r) { r.FindElement("rows")->Child(0).FindElement("smetka")->SetAttribute("val_col", "KSKT"); }, true},
      {"a distribution's value", [](TXmlNode& r) { r.FindElement("rows")->Child(0).FindElement("razlika")->SetAttribute("value", "5,6"); }, true},
      {"the note", [](TXmlNode& r) { r.FindElement("rows")->Child(0).FindElement("osn_razlika")->Child(0).SetText("x"); }, true},
      {"the row number", [](TXmlNode& r) { r.FindElement("rows")->Child(0).SetAttribute("number", "8"); }, true},
      {"the organisation's name", [](TXmlNode& r) { r.SetAttribute("division_name", "Друга"); }, true},
      {"a second rows element", [](TXmlNode& r) { r.AddElement("rows").AddElement("x").AddAttribute("number", "8"); }, true},
  };
  for (const TCase& test : cases) {
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    // Each case changes a freshly built report, so the effects do not add up and every result is
    // compared with the same base digest.
    BuildReport(document);
    test.change(document.Root());
    EXPECT_EQ(CalcReportSign(document) != digest, test.breaks) << test.what;
  }
}

TEST(XmlSignTest, AttributesAreFoundInAnyCaseButWalksCompareNamesExactly) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  TXmlNode& root = document.SetRoot("report");
  root.AddAttribute("DIVISION_SHIF", "01");
  TXmlNode& row = root.AddElement("rows").AddElement("row");
  row.AddAttribute("Number", "1");
  row.AddElement("OSN_RAZLIKA").AddCData("n");
  row.AddElement("Paragraf").AddAttribute("shif", "ignored");
  row.AddElement("paragraf").AddAttribute("SHIF", "2");
  // "01" and "1" come from attributes and "n" from the note, all found in spite of their case.
  // "Paragraf" is passed over because paragraphs are met in a walk with exact names, which leaves
  // "2" from the second one.
  EXPECT_EQ(CalcReportSign(document), Md5Hex("011n2"));
}

TEST(XmlSignTest, CheckReportSignComparesExactly) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  BuildReport(document);
  EXPECT_FALSE(CheckReportSign(document));  // no sign yet
  const std::string digest = CalcReportSign(document);
  // The stored sign is looked up without regard to case, so an element named "SIGN" serves as well
  // as "sign".
  TXmlNode& sign = document.Root().AddElement("SIGN");
  sign.SetText(digest);
  EXPECT_TRUE(CheckReportSign(document));
  std::string lower = digest;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  sign.SetText(lower);
  EXPECT_FALSE(CheckReportSign(document));
  // The stored text is not trimmed: one blank behind a correct digest makes the check fail.
  sign.SetText(digest + " ");
  EXPECT_FALSE(CheckReportSign(document));
  TXmlDocument empty(TXmlEscaping::kCharacterReferences);
  EXPECT_FALSE(CheckReportSign(empty));
}

TEST(XmlSignTest, SignedReportSurvivesTheTextFormWithHostileValues) {
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  const std::string notes[] = {"", "a]]>b", "]]>", "ред 1\r\n\tред 2 <&>\"'", every_byte};
  for (const std::string& note : notes) {
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    BuildReport(document, note);
    // The name is a covered value, so it has to be set before the sign is calculated.
    document.Root().SetAttribute("division_name", every_byte);
    // The sign element already exists, still empty, when the digest is calculated. That does no
    // harm because the digest leaves it out.
    document.Root().AddElement("sign").SetText(CalcReportSign(document));

    TXmlDocument read(TXmlEscaping::kCharacterReferences);
    read.LoadFromString(document.SaveToString());
    EXPECT_TRUE(CheckReportSign(read)) << note;
    const TXmlNode& row = read.Root().FindElement("rows")->Child(0);
    EXPECT_EQ(row.FindElement("osn_razlika")->Child(0).Text(), note);

    // The digest covers the whole note, also the part after a "]]>".
    if (note.size() > 3) {
      std::string text = document.SaveToString();
      // Finds the end of the note's last section. Where a marker inside the note was split, "]]>"
      // is followed by the next section and not by a line break, so the search passes over it.
      const std::size_t last = text.find("]]>\r\n");
      // Flips the lowest bit of the note's last byte, so "a]]>b" becomes "a]]>c". The text still
      // loads, but the digest no longer fits.
      text[last - 1] ^= 0x01;
      read.LoadFromString(text);
      EXPECT_FALSE(CheckReportSign(read)) << note;
    }
  }
}

TEST(XmlSignTest, ProfileDigestTakesAllRootAttributesAndTheRowItems) {
  TXmlDocument document(TXmlEscaping::kEntities);
  // Unlike the report, where two named attributes of the root count, the profile takes every root
  // attribute in the order it stands.
  TXmlNode& root = document.SetRoot("profile");
  root.AddAttribute("name", "Профил");
  root.AddAttribute("b3_sheet", "B3");
  TXmlNode& rows = root.AddElement("rows");
  TXmlNode& row = rows.AddElement("row");
  row.AddAttribute("name", "Ред");
  row.AddAttribute("number", "1");
  TXmlNode& paragraph = row.AddElement("paragraf");
  // Added in another order than the expected "shifnameaddresssign", which shows that the digest
  // follows a fixed order for items and not that of the document.
  for (const char* name : {"address", "sign", "name", "shif"}) paragraph.AddAttribute(name, name);
  TXmlNode& account = row.AddElement("smetka");
  for (const char* name : {"smetki_id", "sign", "value_col", "address", "name", "shif", "smetki_user"}) {
    // Each value is the first two letters of its name. Both smetki_id and smetki_user give "sm",
    // and the expected text holds it once, so one of the two counts and not both.
    account.AddAttribute(name, std::string(name).substr(0, 2));
  }
  root.AddElement("sign").SetText("X");
  const std::string expected =
      Md5Hex("ПрофилB3" "shifnameaddresssign" "shnaadvasism");
  EXPECT_EQ(CalcProfileSign(document), expected);

  // A row's own attributes lie outside; the order of the root's counts.
  row.SetAttribute("name", "Друг ред");
  EXPECT_EQ(CalcProfileSign(document), expected);
  TXmlDocument reordered(TXmlEscaping::kEntities);
  reordered.LoadFromString(document.SaveToString());
  // Child 0 is the rows element; without it the two root attributes remain.
  reordered.Root().RemoveChild(0);
  EXPECT_EQ(CalcProfileSign(reordered), Md5Hex("ПрофилB3"));
  TXmlDocument swapped(TXmlEscaping::kEntities);
  swapped.SetRoot("profile").AddAttribute("b3_sheet", "B3");
  swapped.Root().AddAttribute("name", "Профил");
  EXPECT_EQ(CalcProfileSign(swapped), Md5Hex("B3Профил"));
}

TEST(XmlSignTest, ProfileRowsElementWithOneRowOrNone) {
  TXmlDocument document(TXmlEscaping::kEntities);
  TXmlNode& root = document.SetRoot("profile");
  root.AddAttribute("name", "P");
  root.AddElement("rows");
  EXPECT_EQ(CalcProfileSign(document), Md5Hex("P"));
  // The paragraph has a shif alone; its absent attributes add nothing, so the joined text is "P"
  // and "1".
  root.FindElement("rows")->AddElement("row").AddElement("paragraf").AddAttribute("shif", "1");
  root.AddElement("after");
  EXPECT_EQ(CalcProfileSign(document), Md5Hex("P1"));
}

}  // namespace
