// A database's schema as sorted lines of text, one per object, to compare
// with the stored list tests/app/data/schema_objects.txt:
//   DOMAIN DOM_V50 VARCHAR(50)
//   TABLE PROFILE
//   COLUMN PROFILE.PROFILE_NAME DOM_V50
//   COLUMN PROFILE.PROFILE_ID INTEGER NOT NULL
//   CONSTRAINT FK_ROWS_PROFILE FOREIGN KEY "ROWS"(PROFILE_ID) -> PROFILE ON DELETE CASCADE ...
//   INDEX IX_SMETKOPLAN_SMETKA SMETKOPLAN(SM_SMETKA)
//   GENERATOR GEN_PROFILE_ID
//   VIEW VIEW_PARAGRAF_DATA
//   PROCEDURE PROC_ADD_ROW IN(NUMBER INTEGER, ...) OUT(ID INTEGER)
//   TRIGGER PROFILE_BIU0 ON PROFILE BEFORE INSERT OR UPDATE POSITION 0 ACTIVE
#ifndef MIROL_TESTS_APP_SUPPORT_SCHEMA_LISTING_H
#define MIROL_TESTS_APP_SUPPORT_SCHEMA_LISTING_H

#include <string>
#include <vector>

class TDbProbe;

std::vector<std::string> SchemaListing(TDbProbe& probe);

// The lines of a file under tests/app/data/, blank lines and "#" comments
// left out.
std::vector<std::string> ReadDataLines(const std::string& name);

#endif  // MIROL_TESTS_APP_SUPPORT_SCHEMA_LISTING_H
