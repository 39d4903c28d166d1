// The other program's tables and view; see sc_schema.h.
#include "app/schema/sc_schema.h"

#include <array>

namespace {

constexpr std::array kTables = std::to_array<TScSchemaObject>({
    {"SC_SMETPLAN", R"sql(CREATE TABLE SC_SMETPLAN (
  SPLAN INTEGER,
  NOMER VARCHAR(6),
  NAME VARCHAR(100),
  TIPS INTEGER,
  A1 VARCHAR(20),
  A2 VARCHAR(20)))sql"},
    {"SC_SAL", R"sql(CREATE TABLE SC_SAL (
  SAL INTEGER,
  SPLAN INTEGER,
  DSUM NUMERIC(18,4),
  KSUM NUMERIC(18,4)))sql"},
    {"SC_KONTIR", R"sql(CREATE TABLE SC_KONTIR (
  KONTIR INTEGER,
  DNEVNIK INTEGER,
  DT VARCHAR(6),
  KT VARCHAR(6),
  SUMA NUMERIC(18,4)))sql"},
    {"SC_DNEVNIK", R"sql(CREATE TABLE SC_DNEVNIK (
  DNEVNIK INTEGER,
  COP VARCHAR(20),
  DATAV DATE,
  VIDD VARCHAR(20),
  N VARCHAR(20),
  DATAI DATE,
  DANN VARCHAR(100),
  KONTR VARCHAR(100),
  ZAB VARCHAR(250),
  KODD VARCHAR(20),
  TYPSD VARCHAR(20),
  KLON VARCHAR(20)))sql"},
});

// Every posting, also one whose document is missing (its date is then
// null, and no date condition takes it).
constexpr TScSchemaObject kView = {"VIEW_SC_KONTIR",
                                   R"sql(CREATE VIEW VIEW_SC_KONTIR (DATAV, KONTIR, DNEVNIK, DT, KT, SUMA) AS
  SELECT D.DATAV, K.KONTIR, K.DNEVNIK, K.DT, K.KT, K.SUMA
  FROM SC_KONTIR K LEFT JOIN SC_DNEVNIK D ON D.DNEVNIK = K.DNEVNIK)sql"};

}  // namespace

std::span<const TScSchemaObject> ScTables() { return kTables; }

const TScSchemaObject& ScPostingsView() { return kView; }
