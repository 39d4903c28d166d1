// Every failure family of the layers below the application declares itself,
// so the application tells failures apart by family; each failure is still
// caught by the classes it was always caught by.
#include "platform/text/error_family.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "app/schema/database_file.h"
#include "app/errors/detailed_error.h"
#include "app/util/util_error.h"
#include "dbf/base/dbf_error.h"
#include "dbf/expr/expr_defs.h"
#include "platform/data/currency.h"
#include "platform/data/db_error.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_error.h"
#include "platform/io/stream.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "platform/workbook/workbook_error.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/string_format.h"

namespace {

// One row of the table: how to raise a failure, the family ErrorFamilyOf must give for it, and
// which base classes must still catch it. The three flags are independent of the family, because a
// family alone does not tell a maintainer whether an old catch clause still works.
struct TFamilyCase {
  const char* name;
  // Called four times per row, so it must raise the same failure afresh on each call and keep no
  // state between calls.
  std::function<void()> raise;
  TErrorFamily family;
  bool runtime_error;  // caught by catch (const std::runtime_error&)
  bool stream_error;   // caught by catch (const EStreamError&)
  bool database_error; // caught by catch (const EDatabaseError&)
};

// Guards two things at once: the family a failure declares, and its place in the class hierarchy.
// Changing a base class can leave the family right and yet let the failure slip past handlers
// written for the old base, which the flags of the row then show.
TEST(ErrorFamilyTest, EachFailureDeclaresItsFamilyAndIsCaughtAsBefore) {
  // The last three values of a row are the flags in the order runtime, stream, database. A stream
  // or database failure here is also a runtime_error, so a row with either of those flags has the
  // first one set too. Standard library failures declare no family and are expected as kUnknown.
  const TFamilyCase cases[] = {
      {"a short read", [] { throw EReadError(); }, TErrorFamily::kStream, true, true, false},
      {"a bad seek", [] { throw ESeekError(); }, TErrorFamily::kStream, true, true, false},
      {"a system call", [] { throw EOSError(ENOSPC); }, TErrorFamily::kSystem, true, true, false},
      {"a file not opened", [] { throw EFOpenError("a.dbf", ENOENT); }, TErrorFamily::kFile, true, true, false},
      {"a file not created", [] { throw EFCreateError("a.dbf", EACCES); }, TErrorFamily::kFile, true, true, false},
      {"the framework", [] { DatabaseError(TDatabaseErrorKind::kFieldRequired, {"Сметка"}); }, TErrorFamily::kDataSet,
       true, false, true},
      {"the server", [] { throw EFbError("lock conflict", -901, kFbLockConflict); }, TErrorFamily::kDatabase, true,
       false, true},
      {"the database client's own layer", [] { throw EFbError("no transaction"); }, TErrorFamily::kDatabase, true,
       false, true},
      {"the DBF reader", [] { throw EDbfError(TDbfErrorKind::kFileNotFound, {"a.dbf"}, "not found"); },
       TErrorFamily::kDbf, true, false, true},
      {"a conversion", [] { throw EConvertError(TConvertErrorKind::kInvalidDate, "31.02.2024"); },
       TErrorFamily::kConversion, true, false, false},
      {"the engine", [] { throw ETesselException(kInternalIndexError20020); }, TErrorFamily::kEngine, true, false,
       false},
      {"an amount", [] { throw ECurrencyError("overflow"); }, TErrorFamily::kCurrency, true, false, false},
      {"a variant", [] { throw EVariantError("Invalid variant type conversion"); }, TErrorFamily::kVariant, true, false,
       false},
      {"a workbook", [] { throw EWorkbookError(TWorkbookErrorKind::kDamaged, "damaged"); }, TErrorFamily::kWorkbook,
       true, false, false},
      {"the application", [] { throw EDetailedError("Профилът не е намерен.", "details"); }, TErrorFamily::kApplication,
       true, false, false},
      {"a code page", [] { throw ECodePageError(868); }, TErrorFamily::kCodePage, true, false, false},
      // An expression is the DBF reader's, and so the framework's as well.
      {"a DBF expression", [] { throw EParserException(TDbfErrorKind::kExprBrackets, {"(A"}, "Unbalanced brackets"); },
       TErrorFamily::kDbf, true, false, true},
      {"an engine value's range", [] { throw EArithmeticError(TArithmeticErrorKind::kIntOverflow); },
       TErrorFamily::kArithmetic, true, false, false},
      {"an encoding", [] { throw EStringFormat(TStringFormatErrorKind::kUnknownFormat, 7, ""); },
       TErrorFamily::kStringFormat, true, false, false},
      {"a helper's list", [] { throw EListError(TUtilErrorKind::kListIndex, {"5"}, "List index out of bounds (5)"); },
       TErrorFamily::kUtility, true, false, false},
      {"a helper's own sentence", [] { throw EXmlError("Грешка в XML документа на позиция 3: ..."); },
       TErrorFamily::kUtility, true, false, false},
      {"a database file", [] { throw EDatabaseFileError("exists", "Файлът вече съществува."); },
       TErrorFamily::kApplication, true, false, false},
      // An abort is no runtime_error, as before: handlers of failures that
      // catch runtime_error let it pass to the boundary that stays silent.
      {"an abort", [] { Abort(); }, TErrorFamily::kAbort, false, false, false},
      {"a library's failure", [] { throw std::range_error("wstring_convert"); }, TErrorFamily::kUnknown, true, false,
       false},
      {"no memory", [] { throw std::bad_alloc(); }, TErrorFamily::kUnknown, false, false, false},
  };
  // Each row is raised once for its family and then once for each of the three catch clauses.
  for (const TFamilyCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      // Reached only when the call returned normally. The later blocks could not tell this from a
      // failure of another class, since both leave the flag false.
      ADD_FAILURE() << "nothing raised";
    } catch (const std::exception& error) {
      // The handler sees a plain std::exception, so the family has to be found from the object
      // itself and not from the static type.
      EXPECT_EQ(ErrorFamilyOf(error), c.family);
    }
    // The inner handler is the clause under test and the outer one swallows what it let pass. For
    // std::bad_alloc the inner clause does not match, the outer one does, and the flag stays false
    // as the row expects. Without the outer handler the exception would leave the test body and
    // the remaining rows would not run.
    bool caught = false;
    try {
      try {
        c.raise();
      } catch (const std::runtime_error&) {
        caught = true;
      }
    } catch (const std::exception&) {
    }
    EXPECT_EQ(caught, c.runtime_error);
    // The flag is shared by the three probes, so it is cleared before each; a value left from the
    // runtime_error probe would make the next one pass or fail wrongly.
    caught = false;
    try {
      try {
        c.raise();
      } catch (const EStreamError&) {
        caught = true;
      }
    } catch (const std::exception&) {
    }
    EXPECT_EQ(caught, c.stream_error);
    // Cleared again for the last probe, which separates failures of the data layers from those of
    // streams.
    caught = false;
    try {
      try {
        c.raise();
      } catch (const EDatabaseError&) {
        caught = true;
      }
    } catch (const std::exception&) {
    }
    EXPECT_EQ(caught, c.database_error);
  }
}

// Once the family is known, FamilyError gives the failure back as the class that carries its
// fields. The family is asserted before the fields are read, so a wrong family ends the test
// instead of reading the object as a class it may not be.
TEST(ErrorFamilyTest, TheFamilyClassCarriesTheFailuresOwnFields) {
  const EFCreateError created("out.xlsx", EACCES);
  // The reference drops the static type to std::exception, which is all a general handler has to
  // start from.
  const std::exception& as_created = created;
  ASSERT_EQ(ErrorFamilyOf(as_created), TErrorFamily::kFile);
  // Opening and creating share the family kFile and the class EFileStreamError; Creating() is what
  // tells them apart, true here and false for the EFOpenError below.
  EXPECT_TRUE(FamilyError<EFileStreamError>(as_created).Creating());
  EXPECT_EQ(FamilyError<EFileStreamError>(as_created).FileName(), "out.xlsx");
  EXPECT_EQ(FamilyError<EFileStreamError>(as_created).ErrorCode(), EACCES);

  const EFOpenError opened("in.dbf", ENOENT);
  EXPECT_FALSE(FamilyError<EFileStreamError>(static_cast<const std::exception&>(opened)).Creating());

  // A server's failure is also the framework's, read through either class.
  const EFbError server("validation error", -625, kFbNotValid, {"\"T\".\"C\"", "*** null ***"}, 0);
  const std::exception& as_server = server;
  ASSERT_EQ(ErrorFamilyOf(as_server), TErrorFamily::kDatabase);
  EXPECT_EQ(FamilyError<EFbError>(as_server).IBErrorCode(), kFbNotValid);
  // The two arguments are the column and the refused value, in the order they were given, so index
  // 1 is the null marker.
  EXPECT_EQ(FamilyError<EDatabaseError>(as_server).Args().size(), 2U);
  EXPECT_EQ(FamilyError<EDatabaseError>(as_server).Args()[1], "*** null ***");

  const EDbfError dbf(TDbfErrorKind::kMemoDamaged, {"12", "a.fpt"}, "memo damaged");
  const std::exception& as_dbf = dbf;
  ASSERT_EQ(ErrorFamilyOf(as_dbf), TErrorFamily::kDbf);
  EXPECT_EQ(FamilyError<EDbfError>(as_dbf).DbfKind(), TDbfErrorKind::kMemoDamaged);
  // The arguments are kept by the framework's class, although the kind is read from the DBF
  // reader's own.
  EXPECT_EQ(FamilyError<EDatabaseError>(as_dbf).Args()[1], "a.fpt");

  const ECodePageError code_page(867);
  const std::exception& as_code_page = code_page;
  ASSERT_EQ(ErrorFamilyOf(as_code_page), TErrorFamily::kCodePage);
  EXPECT_EQ(FamilyError<ECodePageError>(as_code_page).CodePage(), 867);

  // An expression failure has no family of its own: it answers kDbf, and its kind and arguments
  // are read through EDbfError.
  const EParserException expression(TDbfErrorKind::kExprUnknownWord, {"A + B", "B"}, "Unknown variable 'B' found.");
  const std::exception& as_expression = expression;
  ASSERT_EQ(ErrorFamilyOf(as_expression), TErrorFamily::kDbf);
  EXPECT_EQ(FamilyError<EDbfError>(as_expression).DbfKind(), TDbfErrorKind::kExprUnknownWord);
  EXPECT_EQ(FamilyError<EDbfError>(as_expression).Args()[1], "B");

  const EStringFormat format(TStringFormatErrorKind::kNotDecodable, 16, "Hexadecimal");
  const std::exception& as_format = format;
  ASSERT_EQ(ErrorFamilyOf(as_format), TErrorFamily::kStringFormat);
  EXPECT_EQ(FamilyError<EStringFormat>(as_format).FormatName(), "Hexadecimal");
  // The constructor gets a kind and the name of the encoding but no sentence, so the text of
  // what() is put together from those two.
  EXPECT_STREQ(format.what(), "Input is not an valid Hexadecimal Format.");

  // The concrete helper class is not needed to read the kind: the family's common class EUtilError
  // gives it.
  const EFilerError filer(TUtilErrorKind::kUnknownProperty, {"Width"}, "Property Width does not exist");
  const std::exception& as_filer = filer;
  ASSERT_EQ(ErrorFamilyOf(as_filer), TErrorFamily::kUtility);
  EXPECT_EQ(FamilyError<EUtilError>(as_filer).Kind(), TUtilErrorKind::kUnknownProperty);

  // A database file's failure keeps its technical text for a log.
  const EDatabaseFileError file("The database file /d/m.mldb exists already", "Файлът вече съществува.");
  EXPECT_STREQ(file.what(), "The database file /d/m.mldb exists already");
  EXPECT_EQ(FamilyError<EDetailedError>(static_cast<const std::exception&>(file)).Details(), file.what());

  const EOSError os(ENOSPC);
  EXPECT_EQ(FamilyError<EOSError>(static_cast<const std::exception&>(os)).ErrorCode(), ENOSPC);
}

}  // namespace
