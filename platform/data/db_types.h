// The enumerations of the data-set framework, with the class library's names
// and, where other code stores or compares them, its numeric codes.
#ifndef MIROL_PLATFORM_DB_TYPES_H
#define MIROL_PLATFORM_DB_TYPES_H

#include <cstdint>
#include <string_view>

#include "platform/data/enum_set.h"

//! Field types with the class library's codes (the engine's type-name table
//! and the DBF field definitions refer to them by code).
enum class TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
};

//! "String", "Integer", ... as the class library names field types in its
//! messages; "Unknown" for codes it has no name for.
std::string_view FieldTypeName(TFieldType type);

//! True for the types whose value lives outside the record buffer.
bool IsBlobFieldType(TFieldType type);

//! True for the types whose values are numbers: the integers, floats,
//! currency and the BCD kinds. Each user adds the types it treats alike
//! (dates sort as day counts in a grid, a Boolean filters as 0 and 1).
bool IsNumericFieldType(TFieldType type);

enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

//! The data set's states. Between operations a data set is inactive, browsing,
//! editing, inserting or setting a key; the other states are entered only for
//! the length of one internal step (computing calculated fields, testing a
//! record against a filter, reading old values) and then left again.
enum class TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

//! How GetRecord moves before it reads.
enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
//! What GetRecord found: a record, the start, the end, or no valid record.
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
//! Where a buffered record stands: on a record, before the first, after the
//! last, or a record being inserted.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

//! Notifications a data set sends to its data sources and their links.
enum class TDataEvent : uint8_t {
  deFieldChange,       // info: the field whose value changed
  deRecordChange,      // info: the field, or none for the whole record
  deDataSetChange,     // the buffered records were re-read
  deDataSetScroll,     // info: the number of buffers the window moved
  deLayoutChange,      // the field list or its display changed
  deUpdateRecord,      // links must write pending edits into the fields
  deUpdateState,       // the state changed (also opening and closing)
  deCheckBrowseMode,   // the data set is about to leave edit mode
  dePropertyChange,    // a property (such as the SQL text) changed
  deFieldListChange,   // fields were added or removed
  deFocusControl,      // info: the field whose editor should take focus
  deDisabledStateChange,
};

enum class TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = TEnumSet<TLocateOption>;

//! How a data set that evaluates filter texts compares text in them.
enum class TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TEnumSet<TFilterOption>;

enum class TResyncModeItem : uint8_t { rmExact, rmCenter };
using TResyncMode = TEnumSet<TResyncModeItem>;

enum class TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

//! What an OnPostError / OnEditError / OnDeleteError handler decides.
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

enum class TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TEnumSet<TFieldAttribute>;

#endif  // MIROL_PLATFORM_DB_TYPES_H
