// The byte-level XML document: the exact text form, the two escapings,
// round trips of hostile values, CDATA holding "]]>", the forgiving reader,
// look-ups by name, and the faults the reader refuses.
#include "app/util/xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "app/util/util_error.h"

namespace {

// Every byte value once, the zero byte included.
std::string AllBytes() {
  std::string bytes;
  // The counter is an int because a byte-sized one would wrap around before reaching 256 and the
  // loop would not end.
  for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

// Writes the document, reads it into a fresh one with the same escaping and writes that again. A
// result equal to the first text shows that nothing was lost or added on the way.
std::string Reloaded(const TXmlDocument& document) {
  TXmlDocument copy(document.Escaping());
  copy.LoadFromString(document.SaveToString());
  return copy.SaveToString();
}

TEST(XmlDocumentTest, WritesOneElementPerLineIndentedTwoBlanksPerLevel) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  TXmlNode& root = document.SetRoot("report");
  root.AddAttribute("profile", "P");
  root.AddAttribute("version", "3.0");
  TXmlNode& rows = root.AddElement("rows");
  TXmlNode& row = rows.AddElement("row");
  row.AddAttribute("number", "1");
  // A CDATA section is a child node, so it gets a line and an indentation of its own. Text set
  // with SetText, as in "sign" below, stays between its tags on one line.
  row.AddElement("osn_razlika").AddCData("note");
  row.AddElement("paragraf").AddAttribute("shif", "1-01");
  root.AddElement("TBALANCE");
  root.AddElement("sign").SetText("ABC");

  EXPECT_EQ(document.SaveToString(),
            "<?xml encoding=\"Windows-1251\" version=\"1.0\" standalone=\"no\"?>\r\n"
            "<report profile=\"P\" version=\"3.0\">\r\n"
            "  <rows>\r\n"
            "    <row number=\"1\">\r\n"
            "      <osn_razlika>\r\n"
            "        <![CDATA[note]]>\r\n"
            "      </osn_razlika>\r\n"
            "      <paragraf shif=\"1-01\"/>\r\n"
            "    </row>\r\n"
            "  </rows>\r\n"
            "  <TBALANCE/>\r\n"
            "  <sign>ABC</sign>\r\n"
            "</report>\r\n");
}

TEST(XmlDocumentTest, EscapingOfTheTwoFileKinds) {
  struct TCase {
    std::string text;
    std::string references;  // report files
    std::string entities;    // profile-settings files
  };
  // The two kinds differ only from byte 80 hexadecimal upwards: references turn such a byte into
  // its own number, entities leave it raw. The five markup characters are escaped in both, while
  // line breaks, tabs and byte 7F stay raw in both.
  const TCase cases[] = {
      {"<>\"&'", "&lt;&gt;&quot;&amp;&apos;", "&lt;&gt;&quot;&amp;&apos;"},
      {"\xE0", "&#xE0;", "\xE0"},  // Cyrillic а: the Windows-1251 byte, not U+0430
      {"\x80\xFF\xC0", "&#x80;&#xFF;&#xC0;", "\x80\xFF\xC0"},
      {"a\r\nb\tc\x7F", "a\r\nb\tc\x7F", "a\r\nb\tc\x7F"},
      {"", "", ""},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(EscapeXmlText(test.text, TXmlEscaping::kCharacterReferences), test.references)
        << test.references;
    EXPECT_EQ(EscapeXmlText(test.text, TXmlEscaping::kEntities), test.entities) << test.entities;
  }
}

TEST(XmlDocumentTest, HostileValuesComeBackByteForByte) {
  const std::string hostile[] = {
      AllBytes(),
      "Община „Тест“ <&> \"x\" 'y'",
      "line 1\r\nline 2\r\n\ttabbed\r\n",
      "  leading and trailing blanks  ",
      "&amp; already escaped &#xE0; &#1072;",
      "",
  };
  for (const TXmlEscaping escaping : {TXmlEscaping::kCharacterReferences, TXmlEscaping::kEntities}) {
    for (const std::string& value : hostile) {
      // The same value goes into an attribute, an element's text and a CDATA section, since each
      // place has its own way of being written and read.
      TXmlDocument document(escaping);
      TXmlNode& root = document.SetRoot("report");
      root.AddAttribute("value", value);
      root.AddElement("text").SetText(value);
      root.AddElement("note").AddCData(value);

      TXmlDocument read(escaping);
      read.LoadFromString(document.SaveToString());
      // ASSERT rather than EXPECT, because the lines below use the root.
      ASSERT_TRUE(read.HasRoot());
      EXPECT_EQ(read.Root().Attribute("value"), value);
      EXPECT_EQ(read.Root().FindElement("text")->Text(), value);
      const TXmlNode* note = read.Root().FindElement("note");
      // This holds for the empty value too: an empty section must come back as a node and not
      // vanish.
      ASSERT_EQ(note->ChildCount(), 1u);
      EXPECT_EQ(note->Child(0).Kind(), TXmlNodeKind::kCData);
      EXPECT_EQ(note->Child(0).Text(), value);
      EXPECT_EQ(read.SaveToString(), document.SaveToString());
    }
  }
}

TEST(XmlDocumentTest, ReportFilesHoldOnlyAsciiBytes) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.SetRoot("report").AddAttribute("profile", AllBytes());
  // The cast matters where char is signed: byte E0 would then be -32 and pass the comparison
  // unescaped.
  for (const char c : document.SaveToString()) {
    EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  }
}

TEST(XmlDocumentTest, CDataHoldingItsOwnEndMarkerSurvivesAsOneNode) {
  // The notes put the marker at the start, in the middle, twice and behind an extra bracket.
  // "end]]" holds no marker itself, but its brackets meet the closing ones as "]]]]>", and the
  // reader must give two of them back to the note.
  const std::string notes[] = {"a]]>b", "]]>", "x]]>]]>y", "]]]>", "]]>]]", "end]]"};
  for (const std::string& note : notes) {
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    document.SetRoot("row").AddElement("osn_razlika").AddCData(note);
    const std::string text = document.SaveToString();

    TXmlDocument read(TXmlEscaping::kCharacterReferences);
    read.LoadFromString(text);
    const TXmlNode* element = read.Root().FindElement("osn_razlika");
    ASSERT_EQ(element->ChildCount(), 1u) << note;
    EXPECT_EQ(element->Child(0).Text(), note);
    EXPECT_EQ(read.SaveToString(), text);
  }
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.SetRoot("n").AddCData("a]]>b");
  // The marker is cut between "]]" and ">": the first section holds "a]]", the second ">b". They
  // touch directly, because a line break between them would make the reader see two nodes.
  EXPECT_NE(document.SaveToString().find("<![CDATA[a]]]]><![CDATA[>b]]>\r\n"), std::string::npos);
}

TEST(XmlDocumentTest, SectionsWithAnythingBetweenThemStaySeparate) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  // The line break and blanks after "a" keep it apart, while "b" and "c" touch and become one node
  // "bc". The layout itself makes no node, so the count is 2.
  document.LoadFromString("<n><![CDATA[a]]>\r\n  <![CDATA[b]]><![CDATA[c]]></n>");
  ASSERT_EQ(document.Root().ChildCount(), 2u);
  EXPECT_EQ(document.Root().Child(0).Text(), "a");
  EXPECT_EQ(document.Root().Child(1).Text(), "bc");
}

TEST(XmlDocumentTest, AnyNumberOfJoinedSectionsReadsAsOneNode) {
  // Each joined section used to copy the whole text read so far, so a file
  // of many short sections took quadratic time to open.
  constexpr int kSections = 100000;
  std::string text = "<n>";
  std::string expected;
  for (int i = 0; i < kSections; ++i) {
    // Changing letters make a lost or misplaced section visible in the comparison, which a row of
    // equal letters would hide.
    const char letter = static_cast<char>('a' + i % 26);
    text += "<![CDATA[";
    text += letter;
    text += "]]>";
    expected += letter;
  }
  text += "</n>";
  TXmlDocument document(TXmlEscaping::kEntities);
  document.LoadFromString(text);
  ASSERT_EQ(document.Root().ChildCount(), 1u);
  EXPECT_EQ(document.Root().Child(0).Text(), expected);
}

TEST(XmlDocumentTest, ReaderIsForgiving) {
  TXmlDocument document(TXmlEscaping::kEntities);
  // One input gathers what the reader puts up with: a line break before the declaration, either
  // kind of quote, blanks around "=", comments, processing instructions and a DOCTYPE with an
  // inner part, and closing tags that differ from the opening ones in case.
  document.LoadFromString(
      "\r\n<?xml standalone='no' encoding = \"windows-1251\"  version=\"1.0\" ?>\n"
      "<!-- made by hand -->\n"
      "<!DOCTYPE report [ <!ELEMENT report ANY> ]>\n"
      "<?viewer ignore?>\n"
      "<Report a = 'single \"quoted\"' b=\"&#224;&#xe0;&#XE0;&lt;&gt;&quot;&amp;&apos;\""
      " c=\"&nbsp;&#256;&#x;&#12a;& alone\">\n"
      "  <!-- inside -->\n"
      "  <row><?pi inside?>t&#65;il</ROW>\n"
      "</report>\n"
      "<!-- after -->\n");
  ASSERT_TRUE(document.HasRoot());
  EXPECT_EQ(document.Declaration(),
            (std::vector<TXmlAttribute>{
                {"standalone", "no"}, {"encoding", "windows-1251"}, {"version", "1.0"}}));
  EXPECT_EQ(document.Root().Attribute("a"), "single \"quoted\"");
  // Decimal 224 and hexadecimal E0 name the same byte, and the "x" and the digits may be in either
  // case.
  EXPECT_EQ(document.Root().Attribute("b"), "\xE0\xE0\xE0<>\"&'");
  // A reference that cannot be resolved stays as text instead of being a fault: an unknown name,
  // 256 as the first number beyond one byte, no digits, a wrong digit, and a lone "&".
  EXPECT_EQ(document.Root().Attribute("c"), "&nbsp;&#256;&#x;&#12a;& alone");
  // The processing instruction leaves no trace in the text, and 65 is the letter A.
  EXPECT_EQ(document.Root().FindElement("row")->Text(), "tAil");
  // The loaded declaration keeps its order when written again.
  EXPECT_TRUE(document.SaveToString().starts_with(
      "<?xml standalone=\"no\" encoding=\"windows-1251\" version=\"1.0\"?>\r\n"));
  // The name is matched without regard to case. The value changes in place, while the position and
  // the spelling "encoding" from the loaded text stay.
  document.SetDeclarationAttribute("ENCODING", "Windows-1251");
  EXPECT_TRUE(document.SaveToString().starts_with(
      "<?xml standalone=\"no\" encoding=\"Windows-1251\" version=\"1.0\"?>\r\n"));
  // Clear also drops the loaded declaration, so the next write uses the default one with its own
  // order.
  document.Clear();
  document.SetRoot("r");
  EXPECT_EQ(document.SaveToString(),
            "<?xml encoding=\"Windows-1251\" version=\"1.0\" standalone=\"no\"?>\r\n<r/>\r\n");
}

TEST(XmlDocumentTest, TextBesideChildrenLosesOnlyTheLayoutAroundIt) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  TXmlNode& root = document.SetRoot("r");
  root.SetText("own text");
  root.AddElement("child");
  TXmlDocument read(TXmlEscaping::kCharacterReferences);
  read.LoadFromString(document.SaveToString());
  // Beside a child element the line breaks and blanks around the text count as layout and are
  // dropped. In an element holding text alone they belong to the value, as the hostile values
  // above show.
  EXPECT_EQ(read.Root().Text(), "own text");
  EXPECT_EQ(read.Root().ChildCount(), 1u);
  EXPECT_EQ(Reloaded(document), document.SaveToString());
}

TEST(XmlDocumentTest, LookUpsIgnoreCaseAndTakeTheFirstMatch) {
  TXmlDocument document(TXmlEscaping::kEntities);
  // Attributes whose names differ only in case are accepted side by side; a look-up then returns
  // the earlier one.
  document.LoadFromString(
      "<profile balance_rec_begin=\"5\" BALANCE_REC_BEGIN=\"6\">"
      "<![CDATA[x]]><Rows n=\"1\"/><rows n=\"2\"/></profile>");
  const TXmlNode& root = document.Root();
  EXPECT_EQ(root.Attribute("BALANCE_REC_BEGIN"), "5");
  // Attribute gives an empty string for a missing name, so only FindAttribute with its null result
  // tells missing from empty.
  EXPECT_EQ(root.Attribute("missing"), "");
  EXPECT_EQ(root.FindAttribute("missing"), nullptr);
  ASSERT_NE(root.FindElement("ROWS"), nullptr);
  EXPECT_EQ(root.FindElement("ROWS")->Attribute("n"), "1");
  EXPECT_EQ(root.FindElement("absent"), nullptr);
  // Walks see the names exactly as written.
  EXPECT_EQ(root.Child(1).Name(), "Rows");
  EXPECT_EQ(root.Child(2).Name(), "rows");

  TXmlNode& changed = document.Root();
  // The first match gets the new value and keeps its written name; the second spelling stays
  // untouched. A name without a match is appended at the end.
  changed.SetAttribute("Balance_Rec_Begin", "7");
  changed.SetAttribute("new", "8");
  EXPECT_EQ(changed.Attributes(),
            (std::vector<TXmlAttribute>{
                {"balance_rec_begin", "7"}, {"BALANCE_REC_BEGIN", "6"}, {"new", "8"}}));
  changed.RemoveChild(0);
  EXPECT_EQ(changed.ChildCount(), 2u);
}

TEST(XmlDocumentTest, TextWithoutRootGivesAnEmptyDocument) {
  for (const std::string text : {"", "  \r\n", "<?xml version=\"1.0\"?>", "<!-- c -->"}) {
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    // The old root must be gone afterwards: text without a root is a successful load of an empty
    // document, unlike the faults in the next test, which leave the old content in place.
    document.SetRoot("old");
    document.LoadFromString(text);
    EXPECT_FALSE(document.HasRoot()) << text;
    // Without a root nothing is written, not even a declaration that was just loaded.
    EXPECT_EQ(document.SaveToString(), "");
  }
}

TEST(XmlDocumentTest, FaultsAreRefusedWithTheirPositionAndChangeNothing) {
  struct TCase {
    std::string text;
    std::string message;
  };
  // Positions count bytes from 1. "<r>" ends after byte 3, so the missing end is reported at 4; in
  // "<r><a></r>" the wrong closing tag begins at byte 7. Cases without a number check the wording
  // alone.
  const TCase cases[] = {
      {"garbage", "позиция 1: текст извън основния елемент"},
      {"<r>", "позиция 4: незатворен елемент \"r\""},
      {"<r><a></r>", "позиция 7: затварящият таг \"r\" не съответства на \"a\""},
      {"<r></r>x", "позиция 8: текст след основния елемент"},
      {"<r></r><r/>", "позиция 8: текст след основния елемент"},
      {"<r a=1/>", "стойността на атрибут трябва да е в кавички"},
      {"<r a/>", "атрибутът \"a\" няма стойност"},
      {"<r a=\"x/>", "незавършена стойност на атрибут"},
      {"<r a=\"x\"", "незавършен таг"},
      {"<>", "очаква се име на елемент"},
      {"<r><![CDATA[x</r>", "незавършена CDATA секция"},
      {"<r><!-- x</r>", "незавършен коментар"},
      {"<r></ r>", "очаква се име на затварящ таг"},
      {"<r></r", "незавършен затварящ таг"},
      {"<r><!ENTITY x></r>", "неочаквано \"<!\" в елемент \"r\""},
      {"<?xml version=\"1.0\"", "незавършен таг"},
      {"<!DOCTYPE r [ <r/>", "незавършен DOCTYPE"},
  };
  for (const TCase& test : cases) {
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    // A root with an attribute stands in the document before the load, so that a half-finished
    // read would show as a changed or missing root.
    document.SetRoot("kept").AddAttribute("a", "1");
    try {
      document.LoadFromString(test.text);
      // Records the failure and goes on, so one accepted text does not hide the cases after it.
      ADD_FAILURE() << "accepted: " << test.text;
    } catch (const EXmlError& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos)
          << test.text << " -> " << error.what();
      EXPECT_TRUE(std::string(error.what()).starts_with("Грешка в XML документа на позиция "));
    }
    ASSERT_TRUE(document.HasRoot());
    EXPECT_EQ(document.Root().Name(), "kept");
    EXPECT_EQ(document.Root().Attribute("a"), "1");
  }
}

TEST(XmlDocumentTest, NestingIsLimitedOnBothSidesOfTheLimit) {
  // Gives depth elements, one inside the other, with the root counted as the first level.
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  document.LoadFromString(nested(kXmlMaxDepth));
  EXPECT_TRUE(document.HasRoot());
  // A document at the full depth must also be writable, and its text must load again under the
  // same limit.
  EXPECT_EQ(Reloaded(document), document.SaveToString());
  EXPECT_THROW(document.LoadFromString(nested(kXmlMaxDepth + 1)), EXmlError);
}

}  // namespace
