// The engine's native error codes and the messages they are raised with.
//
// Every place in the engine that raises ETesselException has its own
// five-digit code, so a code pins down the place; one message is often raised
// from several places. Each constant below is named after its message and
// carries its code in the name, so a raise reads as
//   throw ETesselException(kNilPointer10009, kMsgNilPointer);
//
// Areas, by first digit and thousands:
//   10000-10999  storage internals: null references, records and record
//                counts, stream positions and sizes, block compression,
//                files, pages, transactions and table locks, operations on
//                tables open in another data set;
//   11000-11999  schema and bookkeeping: unsupported operations, record maps
//                and record-ID arrays, indexes by ID, table creation checks,
//                constraints and foreign keys, renames, key paths, lock
//                holders;
//   20000-20999  the B-tree index and its pages;
//   30000-30999  memory, data types and conversions, sequences, constraint
//                violations found while writing, name lookups, the date
//                formatter, and operations that are not implemented.
//
// Constants marked "not in the code table" are raised by the engine but were
// missing from the engine's published list of codes; they follow the same
// rule (one code per place). Code 10454 is raised both for a loaded row that
// does not fit the record bit map ("Invalid record No = %d") and by the saved
// table's version check ("Invalid version number = %f. Should be %f"); the
// constant kInvalidVersion10454 names the second use.
//
// The checked stream readers and writers raise their standard messages
// (kMsgStreamRead, kMsgStreamWrite, kMsgStreamPosition) with the code of the
// object being saved or loaded, which is why those lists are long.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_ERRORS_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_ERRORS_H

#include <cstdint>

// ---- Storage internals (10000-10999) ---------------------------------------

inline constexpr char kMsgNilPointer[] = "Nil pointer occured";
inline constexpr std::int32_t kNilPointer10009 = 10009;
inline constexpr std::int32_t kNilPointer10010 = 10010;
inline constexpr std::int32_t kNilPointer10013 = 10013;
inline constexpr std::int32_t kNilPointer10014 = 10014;
inline constexpr std::int32_t kNilPointer10015 = 10015;
inline constexpr std::int32_t kNilPointer10016 = 10016;
inline constexpr std::int32_t kNilPointer10017 = 10017;
inline constexpr std::int32_t kNilPointer10018 = 10018;
inline constexpr std::int32_t kNilPointer10033 = 10033;
inline constexpr std::int32_t kNilPointer10074 = 10074;
inline constexpr std::int32_t kNilPointer10112 = 10112;
inline constexpr std::int32_t kNilPointer10118 = 10118;
inline constexpr std::int32_t kNilPointer10133 = 10133;
inline constexpr std::int32_t kNilPointer10134 = 10134;
inline constexpr std::int32_t kNilPointer10135 = 10135;
inline constexpr std::int32_t kNilPointer10136 = 10136;
inline constexpr std::int32_t kNilPointer10137 = 10137;
inline constexpr std::int32_t kNilPointer10140 = 10140;
inline constexpr std::int32_t kNilPointer10144 = 10144;
inline constexpr std::int32_t kNilPointer10196 = 10196;
inline constexpr std::int32_t kNilPointer10259 = 10259;  // not in the code table
inline constexpr std::int32_t kNilPointer10380 = 10380;
inline constexpr std::int32_t kNilPointer10384 = 10384;
inline constexpr std::int32_t kNilPointer10385 = 10385;
inline constexpr std::int32_t kNilPointer10399 = 10399;  // not in the code table
inline constexpr std::int32_t kNilPointer10425 = 10425;
inline constexpr std::int32_t kNilPointer11312 = 11312;
inline constexpr std::int32_t kNilPointer11375 = 11375;
inline constexpr std::int32_t kNilPointer11450 = 11450;
inline constexpr std::int32_t kNilPointer11509 = 11509;
inline constexpr std::int32_t kNilPointer11607 = 11607;
inline constexpr std::int32_t kNilPointer11631 = 11631;
inline constexpr std::int32_t kNilPointer11635 = 11635;
inline constexpr std::int32_t kNilPointer11636 = 11636;

inline constexpr char kMsgInvalidRecordSize[] = "Invalid record size = 0";
inline constexpr std::int32_t kInvalidRecordSize10011 = 10011;
inline constexpr std::int32_t kInvalidRecordSize10124 = 10124;  // not in the code table

inline constexpr char kMsgErrorRetrievingRecord[] = "Error retreiving record";
inline constexpr std::int32_t kErrorRetrievingRecord10019 = 10019;
inline constexpr std::int32_t kErrorRetrievingRecord10127 = 10127;

inline constexpr char kMsgNoFieldsSpecified[] = "Error creating table - no fields were specified";
inline constexpr std::int32_t kNoFieldsSpecified10025 = 10025;
inline constexpr std::int32_t kNoFieldsSpecified10131 = 10131;
inline constexpr std::int32_t kNoFieldsSpecified10132 = 10132;

inline constexpr char kMsgDeleteTableOpen[] = "Cannot delete table '%s'. Table is open by another dataset";
inline constexpr std::int32_t kDeleteTableOpen10072 = 10072;
inline constexpr std::int32_t kDeleteTableOpen20017 = 20017;  // not in the code table

inline constexpr char kMsgStreamPosition[] = "Cannot set stream position to %d. Position = %d, Size = %d";
inline constexpr std::int32_t kStreamPosition10079 = 10079;  // not in the code table
inline constexpr std::int32_t kStreamPosition10080 = 10080;
inline constexpr std::int32_t kStreamPosition10083 = 10083;
inline constexpr std::int32_t kStreamPosition10091 = 10091;
inline constexpr std::int32_t kStreamPosition10094 = 10094;
inline constexpr std::int32_t kStreamPosition10099 = 10099;
inline constexpr std::int32_t kStreamPosition10102 = 10102;
inline constexpr std::int32_t kStreamPosition10103 = 10103;  // not in the code table
inline constexpr std::int32_t kStreamPosition10128 = 10128;
inline constexpr std::int32_t kStreamPosition10129 = 10129;
inline constexpr std::int32_t kStreamPosition10141 = 10141;
inline constexpr std::int32_t kStreamPosition10155 = 10155;
inline constexpr std::int32_t kStreamPosition10202 = 10202;  // not in the code table
inline constexpr std::int32_t kStreamPosition10422 = 10422;  // not in the code table

inline constexpr char kMsgStreamSizeTooSmall[] = "Stream size = %d too small. Should be at least = %d";
inline constexpr std::int32_t kStreamSizeTooSmall10081 = 10081;
inline constexpr std::int32_t kStreamSizeTooSmall10082 = 10082;

inline constexpr char kMsgCompressBufferFailed[] = "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d";
inline constexpr std::int32_t kCompressBufferFailed10085 = 10085;

inline constexpr char kMsgStreamRead[] = "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
inline constexpr std::int32_t kStreamRead10086 = 10086;
inline constexpr std::int32_t kStreamRead10117 = 10117;
inline constexpr std::int32_t kStreamRead10130 = 10130;
inline constexpr std::int32_t kStreamRead10142 = 10142;
inline constexpr std::int32_t kStreamRead10146 = 10146;
inline constexpr std::int32_t kStreamRead10148 = 10148;
inline constexpr std::int32_t kStreamRead10160 = 10160;  // not in the code table
inline constexpr std::int32_t kStreamRead10163 = 10163;  // not in the code table
inline constexpr std::int32_t kStreamRead10201 = 10201;  // not in the code table
inline constexpr std::int32_t kStreamRead10203 = 10203;  // not in the code table
inline constexpr std::int32_t kStreamRead10204 = 10204;  // not in the code table
inline constexpr std::int32_t kStreamRead10218 = 10218;  // not in the code table
inline constexpr std::int32_t kStreamRead10369 = 10369;  // not in the code table
inline constexpr std::int32_t kStreamRead10370 = 10370;  // not in the code table
inline constexpr std::int32_t kStreamRead10371 = 10371;  // not in the code table
inline constexpr std::int32_t kStreamRead10372 = 10372;  // not in the code table
inline constexpr std::int32_t kStreamRead10373 = 10373;  // not in the code table
inline constexpr std::int32_t kStreamRead10374 = 10374;  // not in the code table
inline constexpr std::int32_t kStreamRead10375 = 10375;  // not in the code table
inline constexpr std::int32_t kStreamRead10401 = 10401;  // not in the code table
inline constexpr std::int32_t kStreamRead10402 = 10402;  // not in the code table
inline constexpr std::int32_t kStreamRead10417 = 10417;  // not in the code table
inline constexpr std::int32_t kStreamRead10426 = 10426;  // not in the code table
inline constexpr std::int32_t kStreamRead10449 = 10449;  // not in the code table
inline constexpr std::int32_t kStreamRead10450 = 10450;  // not in the code table
inline constexpr std::int32_t kStreamRead10451 = 10451;  // not in the code table
inline constexpr std::int32_t kStreamRead10452 = 10452;  // not in the code table
inline constexpr std::int32_t kStreamRead10453 = 10453;  // not in the code table
inline constexpr std::int32_t kStreamRead11195 = 11195;  // not in the code table
inline constexpr std::int32_t kStreamRead11202 = 11202;  // not in the code table
inline constexpr std::int32_t kStreamRead11203 = 11203;  // not in the code table
inline constexpr std::int32_t kStreamRead11204 = 11204;  // not in the code table
inline constexpr std::int32_t kStreamRead11205 = 11205;  // not in the code table
inline constexpr std::int32_t kStreamRead11206 = 11206;  // not in the code table
inline constexpr std::int32_t kStreamRead11207 = 11207;  // not in the code table
inline constexpr std::int32_t kStreamRead11217 = 11217;  // not in the code table
inline constexpr std::int32_t kStreamRead11218 = 11218;  // not in the code table
inline constexpr std::int32_t kStreamRead11219 = 11219;  // not in the code table
inline constexpr std::int32_t kStreamRead11220 = 11220;  // not in the code table
inline constexpr std::int32_t kStreamRead11221 = 11221;  // not in the code table
inline constexpr std::int32_t kStreamRead11222 = 11222;  // not in the code table
inline constexpr std::int32_t kStreamRead11223 = 11223;  // not in the code table
inline constexpr std::int32_t kStreamRead11224 = 11224;  // not in the code table
inline constexpr std::int32_t kStreamRead11225 = 11225;  // not in the code table
inline constexpr std::int32_t kStreamRead11227 = 11227;  // not in the code table

inline constexpr char kMsgDecompressBufferFailed[] = "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d";
inline constexpr std::int32_t kDecompressBufferFailed10087 = 10087;

inline constexpr char kMsgDecompressSizeMismatch[] = "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d";
inline constexpr std::int32_t kDecompressSizeMismatch10088 = 10088;

inline constexpr char kMsgDecompressChecksum[] = "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d";
inline constexpr std::int32_t kDecompressChecksum10089 = 10089;

inline constexpr char kMsgStreamReadSize[] = "Cannot read from stream. ReadSize = %d";
inline constexpr std::int32_t kStreamReadSize10090 = 10090;

inline constexpr char kMsgInvalidStreamSize[] = "Invalid stream size = %d. Should be = %d";
inline constexpr std::int32_t kInvalidStreamSize10092 = 10092;
inline constexpr std::int32_t kInvalidStreamSize10093 = 10093;

inline constexpr char kMsgStreamWriteError[] = "Error writing to stream";
inline constexpr std::int32_t kStreamWriteError10095 = 10095;
inline constexpr std::int32_t kStreamWriteError10096 = 10096;
inline constexpr std::int32_t kStreamWriteError10125 = 10125;

inline constexpr char kMsgStreamWrite[] = "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
inline constexpr std::int32_t kStreamWrite10097 = 10097;
inline constexpr std::int32_t kStreamWrite10100 = 10100;
inline constexpr std::int32_t kStreamWrite10101 = 10101;
inline constexpr std::int32_t kStreamWrite10145 = 10145;
inline constexpr std::int32_t kStreamWrite10147 = 10147;
inline constexpr std::int32_t kStreamWrite10149 = 10149;
inline constexpr std::int32_t kStreamWrite10156 = 10156;  // not in the code table
inline constexpr std::int32_t kStreamWrite10157 = 10157;  // not in the code table
inline constexpr std::int32_t kStreamWrite10197 = 10197;  // not in the code table
inline constexpr std::int32_t kStreamWrite10198 = 10198;  // not in the code table
inline constexpr std::int32_t kStreamWrite10199 = 10199;  // not in the code table
inline constexpr std::int32_t kStreamWrite10200 = 10200;  // not in the code table
inline constexpr std::int32_t kStreamWrite10205 = 10205;  // not in the code table
inline constexpr std::int32_t kStreamWrite10362 = 10362;  // not in the code table
inline constexpr std::int32_t kStreamWrite10363 = 10363;  // not in the code table
inline constexpr std::int32_t kStreamWrite10364 = 10364;  // not in the code table
inline constexpr std::int32_t kStreamWrite10365 = 10365;  // not in the code table
inline constexpr std::int32_t kStreamWrite10366 = 10366;  // not in the code table
inline constexpr std::int32_t kStreamWrite10367 = 10367;  // not in the code table
inline constexpr std::int32_t kStreamWrite10368 = 10368;  // not in the code table
inline constexpr std::int32_t kStreamWrite10398 = 10398;  // not in the code table
inline constexpr std::int32_t kStreamWrite10400 = 10400;  // not in the code table
inline constexpr std::int32_t kStreamWrite10416 = 10416;  // not in the code table
inline constexpr std::int32_t kStreamWrite10427 = 10427;  // not in the code table
inline constexpr std::int32_t kStreamWrite10444 = 10444;  // not in the code table
inline constexpr std::int32_t kStreamWrite10445 = 10445;  // not in the code table
inline constexpr std::int32_t kStreamWrite10446 = 10446;  // not in the code table
inline constexpr std::int32_t kStreamWrite10447 = 10447;  // not in the code table
inline constexpr std::int32_t kStreamWrite10448 = 10448;  // not in the code table
inline constexpr std::int32_t kStreamWrite11194 = 11194;  // not in the code table
inline constexpr std::int32_t kStreamWrite11196 = 11196;  // not in the code table
inline constexpr std::int32_t kStreamWrite11197 = 11197;  // not in the code table
inline constexpr std::int32_t kStreamWrite11198 = 11198;  // not in the code table
inline constexpr std::int32_t kStreamWrite11199 = 11199;  // not in the code table
inline constexpr std::int32_t kStreamWrite11200 = 11200;  // not in the code table
inline constexpr std::int32_t kStreamWrite11201 = 11201;  // not in the code table
inline constexpr std::int32_t kStreamWrite11208 = 11208;  // not in the code table
inline constexpr std::int32_t kStreamWrite11209 = 11209;  // not in the code table
inline constexpr std::int32_t kStreamWrite11210 = 11210;  // not in the code table
inline constexpr std::int32_t kStreamWrite11211 = 11211;  // not in the code table
inline constexpr std::int32_t kStreamWrite11212 = 11212;  // not in the code table
inline constexpr std::int32_t kStreamWrite11213 = 11213;  // not in the code table
inline constexpr std::int32_t kStreamWrite11214 = 11214;  // not in the code table
inline constexpr std::int32_t kStreamWrite11215 = 11215;  // not in the code table
inline constexpr std::int32_t kStreamWrite11216 = 11216;  // not in the code table
inline constexpr std::int32_t kStreamWrite11226 = 11226;  // not in the code table

inline constexpr char kMsgInvalidExtensionSize[] = "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d";
inline constexpr std::int32_t kInvalidExtensionSize10098 = 10098;

inline constexpr char kMsgCannotCreateFile[] = "Cannot create file. FileName = %s";
inline constexpr std::int32_t kCannotCreateFile10104 = 10104;

inline constexpr char kMsgCannotOpenFile[] = "Cannot open file. FileName = %s, Mode = %d";
inline constexpr std::int32_t kCannotOpenFile10105 = 10105;

inline constexpr char kMsgInvalidRecordCount[] = "Invalid record count = %d. Limit is %d";
inline constexpr std::int32_t kInvalidRecordCount10126 = 10126;
inline constexpr std::int32_t kInvalidRecordCount11311 = 11311;

inline constexpr char kMsgRenameTableOpen[] = "Cannot rename table '%s'. Table is open by another dataset";
inline constexpr std::int32_t kRenameTableOpen10150 = 10150;

inline constexpr char kMsgLoadTableOpen[] = "Cannot load table '%s'. Table is open by another dataset";
inline constexpr std::int32_t kLoadTableOpen10152 = 10152;

inline constexpr char kMsgSaveTableOpen[] = "Cannot save table '%s'. Table is open by another dataset";
inline constexpr std::int32_t kSaveTableOpen10153 = 10153;

inline constexpr char kMsgTableNotFound[] = "Table not found, table name = %s";
inline constexpr std::int32_t kTableNotFound10154 = 10154;  // not in the code table

inline constexpr char kMsgInvalidSignature[] = "Invalid signature = %s. Should be %s";
inline constexpr std::int32_t kInvalidSignature10161 = 10161;  // not in the code table

inline constexpr char kMsgInvalidConditionNumber[] = "Invalid condition number = %d, count = %d";
inline constexpr std::int32_t kInvalidConditionNumber10382 = 10382;

inline constexpr char kMsgRecordPositionInIndex[] = "Cannot find record position in index %d, RecordID = %d %d";
inline constexpr std::int32_t kRecordPositionInIndex10386 = 10386;  // not in the code table
inline constexpr std::int32_t kRecordPositionInIndex10387 = 10387;  // not in the code table
inline constexpr std::int32_t kRecordPositionInIndex10414 = 10414;  // not in the code table
inline constexpr std::int32_t kRecordPositionInIndex10415 = 10415;  // not in the code table
inline constexpr std::int32_t kRecordPositionInIndex10432 = 10432;  // not in the code table
inline constexpr std::int32_t kRecordPositionInIndex11331 = 11331;  // not in the code table

inline constexpr char kMsgInvalidScanCondition[] = "Invalid scan condition - indexID = %d, count = %d";
inline constexpr std::int32_t kInvalidScanCondition10388 = 10388;  // not in the code table

inline constexpr char kMsgNotReleasedPage[] = "Not released page is allocated";
inline constexpr std::int32_t kNotReleasedPage10392 = 10392;
inline constexpr std::int32_t kNotReleasedPage10393 = 10393;
inline constexpr std::int32_t kNotReleasedPage10396 = 10396;
inline constexpr std::int32_t kNotReleasedPage10397 = 10397;
inline constexpr std::int32_t kNotReleasedPage20037 = 20037;

inline constexpr char kMsgStreamBlockSizeZero[] = "Stream block size = 0 is not allowed";
inline constexpr std::int32_t kStreamBlockSizeZero10418 = 10418;
inline constexpr std::int32_t kStreamBlockSizeZero10419 = 10419;
inline constexpr std::int32_t kStreamBlockSizeZero10420 = 10420;

inline constexpr char kMsgBlobBlockSizeZero[] = "BLOB block size should be > 0 for field %s";
inline constexpr std::int32_t kBlobBlockSizeZero10421 = 10421;
inline constexpr std::int32_t kBlobBlockSizeZero11333 = 11333;

inline constexpr char kMsgDuplicateFieldName[] = "Duplicate field name %s";
inline constexpr std::int32_t kDuplicateFieldName10424 = 10424;  // not in the code table

inline constexpr char kMsgInvalidVersion[] = "Invalid version number = %f. Should be %f";
inline constexpr std::int32_t kInvalidVersion10162 = 10162;  // not in the code table
inline constexpr std::int32_t kInvalidVersion10443 = 10443;
inline constexpr std::int32_t kInvalidVersion10455 = 10455;  // not in the code table

inline constexpr char kMsgInvalidRecordNo[] = "Invalid record No = %d";
inline constexpr std::int32_t kInvalidRecordNo10454 = 10454;
inline constexpr std::int32_t kInvalidRecordNo10847 = 10847;

inline constexpr char kMsgInvalidBitNo[] = "Invalid bit no = %d, number of bits = %d";
inline constexpr std::int32_t kInvalidBitNo10394 = 10394;  // not in the code table
inline constexpr std::int32_t kInvalidBitNo10395 = 10395;  // not in the code table
inline constexpr std::int32_t kInvalidBitNo10457 = 10457;

inline constexpr char kMsgFieldNoNotFound[] = "Field #%d not found";
inline constexpr std::int32_t kFieldNoNotFound10575 = 10575;
inline constexpr std::int32_t kFieldNoNotFound30024 = 30024;  // not in the code table
inline constexpr std::int32_t kFieldNoNotFound30028 = 30028;  // not in the code table
inline constexpr std::int32_t kFieldNoNotFound30329 = 30329;  // not in the code table
inline constexpr std::int32_t kFieldNoNotFound30335 = 30335;

inline constexpr char kMsgInvalidUseCount[] = "Error - invalid use count = %d, pageNo = %d";
inline constexpr std::int32_t kInvalidUseCount10665 = 10665;

inline constexpr char kMsgTransactionAlreadyStarted[] = "Transaction already started in database '%s'";
inline constexpr std::int32_t kTransactionAlreadyStarted10814 = 10814;  // not in the code table

inline constexpr char kMsgTransactionNotStarted[] = "Transaction is not started in database '%s'";
inline constexpr std::int32_t kTransactionNotStarted10816 = 10816;  // not in the code table
inline constexpr std::int32_t kTransactionNotStarted10818 = 10818;  // not in the code table

inline constexpr char kMsgTransactionNotFinished[] = "Transaction is not finished";
inline constexpr std::int32_t kTransactionNotFinished10819 = 10819;

inline constexpr char kMsgPageNotDirty[] = "Page is not dirty, pageNo = %d";
inline constexpr std::int32_t kPageNotDirty10820 = 10820;
inline constexpr std::int32_t kPageNotDirty10822 = 10822;

inline constexpr char kMsgRemoveUsedPage[] = "Cannot remove used page, pageNo = %d, UseCount = %d";
inline constexpr std::int32_t kRemoveUsedPage10821 = 10821;
inline constexpr std::int32_t kRemoveUsedPage10823 = 10823;

inline constexpr char kMsgTransactionTableLocks[] = "Cannot start transaction due to remaining table locks in table '%s'";
inline constexpr std::int32_t kTransactionTableLocks10824 = 10824;

inline constexpr char kMsgUnlockInTransaction[] = "Cannot unlock table '%s' in transaction";
inline constexpr std::int32_t kUnlockInTransaction10825 = 10825;

inline constexpr char kMsgCommitFailed[] = "Commit operation failed - rollback called. Some of modified tables are locked by other sessions";
inline constexpr std::int32_t kCommitFailed10826 = 10826;

inline constexpr char kMsgCannotLockTable[] = "Error - cannot lock table in '%s' mode, table name = '%s'";
inline constexpr std::int32_t kCannotLockTable10827 = 10827;
inline constexpr std::int32_t kCannotLockTable10828 = 10828;
inline constexpr std::int32_t kCannotLockTable10829 = 10829;

inline constexpr char kMsgTransactionDiskOnly[] = "Cannot start transaction. Only disk databases are allowed for this";
inline constexpr std::int32_t kTransactionDiskOnly10831 = 10831;  // not in the code table

// ---- Schema and bookkeeping (11000-11999) ----------------------------------

inline constexpr char kMsgNotSupported[] = "Error - operation is not supported";
inline constexpr std::int32_t kNotSupported11301 = 11301;
inline constexpr std::int32_t kNotSupported11390 = 11390;
inline constexpr std::int32_t kNotSupported11392 = 11392;

inline constexpr char kMsgInvalidItemNumber[] = "Invalid item number - ItemNo = %d, ItemCount = %d";
inline constexpr std::int32_t kInvalidItemNumber11326 = 11326;
inline constexpr std::int32_t kInvalidItemNumber11448 = 11448;
inline constexpr std::int32_t kInvalidItemNumber11638 = 11638;

inline constexpr char kMsgRecordDoesNotExist[] = "Record does not exist, ID = %d, %d";
inline constexpr std::int32_t kRecordDoesNotExist11327 = 11327;
inline constexpr std::int32_t kRecordDoesNotExist11332 = 11332;

inline constexpr char kMsgDuplicateRecordId[] = "Error adding record to record map - duplicate record ID = %d %d";
inline constexpr std::int32_t kDuplicateRecordId11328 = 11328;

inline constexpr char kMsgRecordIdSorting[] = "Sorting error in TTesselRecordIDArray: Hi = %d, Lo = %d, iHi = %d, iLo = %d, ItemCount = %d";
inline constexpr std::int32_t kRecordIdSorting11330 = 11330;

inline constexpr char kMsgIndexIdNotFound[] = "Cannot find index by ID = %d";
inline constexpr std::int32_t kIndexIdNotFound11384 = 11384;
inline constexpr std::int32_t kIndexIdNotFound11497 = 11497;

inline constexpr char kMsgFieldNameNotFound[] = "Field '%s' not found";
inline constexpr std::int32_t kFieldNameNotFound11419 = 11419;
inline constexpr std::int32_t kFieldNameNotFound30027 = 30027;
inline constexpr std::int32_t kFieldNameNotFound30326 = 30326;
inline constexpr std::int32_t kFieldNameNotFound30331 = 30331;
inline constexpr std::int32_t kFieldNameNotFound30332 = 30332;
inline constexpr std::int32_t kFieldNameNotFound30343 = 30343;

inline constexpr char kMsgForeignKeyViolatedInTable[] = "Constraint foreign key '%s' violated in table '%s'";
inline constexpr std::int32_t kForeignKeyViolatedInTable11420 = 11420;  // not in the code table
inline constexpr std::int32_t kForeignKeyViolatedInTable11586 = 11586;

// ForeignKeyCheck: a family of texts; each raising place writes its own.
inline constexpr std::int32_t kForeignKeyCheck11421 = 11421;
inline constexpr std::int32_t kForeignKeyCheck11422 = 11422;
inline constexpr std::int32_t kForeignKeyCheck11423 = 11423;
inline constexpr std::int32_t kForeignKeyCheck11424 = 11424;
inline constexpr std::int32_t kForeignKeyCheck11425 = 11425;
inline constexpr std::int32_t kForeignKeyCheck11457 = 11457;
inline constexpr std::int32_t kForeignKeyCheck11458 = 11458;
inline constexpr std::int32_t kForeignKeyCheck11460 = 11460;

inline constexpr char kMsgForeignKeysInTemporaryTable[] = "Foreign keys are not supported in temporary tables";
inline constexpr std::int32_t kForeignKeysInTemporaryTable11426 = 11426;

// CreateTableCheck: a family of texts; each raising place writes its own.
inline constexpr std::int32_t kCreateTableCheck11427 = 11427;  // not in the code table
inline constexpr std::int32_t kCreateTableCheck11428 = 11428;
inline constexpr std::int32_t kCreateTableCheck11429 = 11429;
inline constexpr std::int32_t kCreateTableCheck11430 = 11430;
inline constexpr std::int32_t kCreateTableCheck11431 = 11431;
inline constexpr std::int32_t kCreateTableCheck11432 = 11432;
inline constexpr std::int32_t kCreateTableCheck11433 = 11433;  // not in the code table
inline constexpr std::int32_t kCreateTableCheck11434 = 11434;

// ForeignKeyDefinition: a family of texts; each raising place writes its own.
inline constexpr std::int32_t kForeignKeyDefinition11435 = 11435;
inline constexpr std::int32_t kForeignKeyDefinition11442 = 11442;
inline constexpr std::int32_t kForeignKeyDefinition11443 = 11443;
inline constexpr std::int32_t kForeignKeyDefinition11444 = 11444;
inline constexpr std::int32_t kForeignKeyDefinition11445 = 11445;
inline constexpr std::int32_t kForeignKeyDefinition11446 = 11446;
inline constexpr std::int32_t kForeignKeyDefinition11487 = 11487;

inline constexpr char kMsgFieldNotFoundInTable[] = "Cannot find field %s in table %s";
inline constexpr std::int32_t kFieldNotFoundInTable11447 = 11447;

inline constexpr char kMsgCannotLoadRecord[] = "Error - cannot load record (PageNo = %d, PageItemNo = %d) in table '%s'";
inline constexpr std::int32_t kCannotLoadRecord11449 = 11449;
inline constexpr std::int32_t kCannotLoadRecord11466 = 11466;

inline constexpr char kMsgUpdateForeignKeyViolated[] = "Cannot update record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated";
inline constexpr std::int32_t kUpdateForeignKeyViolated11454 = 11454;

inline constexpr char kMsgDeleteForeignKeyViolated[] = "Cannot delete record(s) in table '%s' - constraint foreign key '%s' in table '%s' violated";
inline constexpr std::int32_t kDeleteForeignKeyViolated11455 = 11455;

inline constexpr char kMsgInvalidForeignKeyAction[] = "Error - invalid foreign key action (%d) in table '%s' referencing foreign key '%s' in table '%s'";
inline constexpr std::int32_t kInvalidForeignKeyAction11456 = 11456;
inline constexpr std::int32_t kInvalidForeignKeyAction11461 = 11461;
inline constexpr std::int32_t kInvalidForeignKeyAction11462 = 11462;

inline constexpr char kMsgDeleteTableForeignKeys[] = "Cannot delete table '%s' - foreign key constraint(s) violated";
inline constexpr std::int32_t kDeleteTableForeignKeys11481 = 11481;  // not in the code table

inline constexpr char kMsgConstraintDoesNotExist[] = "Error - constraint '%s' does not exist in table '%s'";
inline constexpr std::int32_t kConstraintDoesNotExist11482 = 11482;

inline constexpr char kMsgDeletePrimaryKeyReferenced[] = "Cannot delete constraint primary key '%s' in table '%s' - foreign key(s) referencing this table exists";
inline constexpr std::int32_t kDeletePrimaryKeyReferenced11483 = 11483;

inline constexpr char kMsgRenameFieldInForeignKey[] = "Cannot rename field '%s' in table '%s' - foreign key '%s' includes this field";
inline constexpr std::int32_t kRenameFieldInForeignKey11488 = 11488;

inline constexpr char kMsgRenameFieldInIndex[] = "Cannot rename field '%s' in table '%s' - index '%s' includes this field";
inline constexpr std::int32_t kRenameFieldInIndex11489 = 11489;

inline constexpr char kMsgRenameTableExists[] = "Cannot rename table '%s' to '%s' - table with such name already exists";
inline constexpr std::int32_t kRenameTableExists11491 = 11491;

inline constexpr char kMsgEmptyTableReferenced[] = "Cannot empty table '%s' - foreign key(s) with delete action referencing this table exists";
inline constexpr std::int32_t kEmptyTableReferenced11494 = 11494;

inline constexpr char kMsgForeignKeyTemporaryName[] = "Invalid foreign key tempoaray name = %s";
inline constexpr std::int32_t kForeignKeyTemporaryName11585 = 11585;

inline constexpr char kMsgCreateForeignKeyColumn[] = "Cannot create foreign key '%s' - column '%s' does not exist in table '%s'";
inline constexpr std::int32_t kCreateForeignKeyColumn11587 = 11587;

inline constexpr char kMsgCreateForeignKeyExists[] = "Cannot create foreign key '%s' in table '%s' - constraint with such name already exists";
inline constexpr std::int32_t kCreateForeignKeyExists11588 = 11588;

inline constexpr char kMsgKeyPathNotFound[] = "Index error - cannot find the key path: SessionID = %d, RecordID.PageNo = %d, RecordID.PageItemNo = %d, Items.Count = %d";
inline constexpr std::int32_t kKeyPathNotFound11630 = 11630;

// ---- The B-tree index and its pages (20000-20999) --------------------------

inline constexpr char kMsgIndexNotFound[] = "Index not found";
inline constexpr std::int32_t kIndexNotFound20018 = 20018;

inline constexpr char kMsgInternalIndexError[] = "Internal index error";
inline constexpr std::int32_t kInternalIndexError20020 = 20020;
inline constexpr std::int32_t kInternalIndexError20024 = 20024;

inline constexpr char kMsgIndexPagesNotReleased[] = "Index pages are not released";
inline constexpr std::int32_t kIndexPagesNotReleased20023 = 20023;
inline constexpr std::int32_t kIndexPagesNotReleased20036 = 20036;

inline constexpr char kMsgIndexPageEmpty[] = "Index error: page is empty";
inline constexpr std::int32_t kIndexPageEmpty20025 = 20025;

inline constexpr char kMsgIndexEntryNotFound[] = "Index error: cannot delete entry. Entry not found";
inline constexpr std::int32_t kIndexEntryNotFound20027 = 20027;

// IndexIntegrity: a family of texts; each raising place writes its own.
inline constexpr std::int32_t kIndexIntegrity20028 = 20028;
inline constexpr std::int32_t kIndexIntegrity20029 = 20029;
inline constexpr std::int32_t kIndexIntegrity20030 = 20030;
inline constexpr std::int32_t kIndexIntegrity20031 = 20031;
inline constexpr std::int32_t kIndexIntegrity20032 = 20032;
inline constexpr std::int32_t kIndexIntegrity20033 = 20033;
inline constexpr std::int32_t kIndexIntegrity20034 = 20034;

inline constexpr char kMsgPageBufferNil[] = "Invalid page buffer. Buffer is Nil";
inline constexpr std::int32_t kPageBufferNil20038 = 20038;

inline constexpr char kMsgInvalidPageModification[] = "Invalid page modification";
inline constexpr std::int32_t kInvalidPageModification20039 = 20039;

inline constexpr char kMsgPageReleasedTooEarly[] = "Used page was released too early";
inline constexpr std::int32_t kPageReleasedTooEarly20040 = 20040;

inline constexpr char kMsgIndexFieldNotFound[] = "Cannot find index field '%s'";
inline constexpr std::int32_t kIndexFieldNotFound20043 = 20043;

inline constexpr char kMsgPointerIsNil[] = "Pointer is nil";
inline constexpr std::int32_t kPointerIsNil20044 = 20044;
inline constexpr std::int32_t kPointerIsNil20045 = 20045;
inline constexpr std::int32_t kPointerIsNil20060 = 20060;  // not in the code table
inline constexpr std::int32_t kPointerIsNil20061 = 20061;  // not in the code table
inline constexpr std::int32_t kPointerIsNil20062 = 20062;  // not in the code table
inline constexpr std::int32_t kPointerIsNil20076 = 20076;
inline constexpr std::int32_t kPointerIsNil20077 = 20077;  // not in the code table

inline constexpr char kMsgInvalidKeyPath[] = "Invalid index key path";
inline constexpr std::int32_t kInvalidKeyPath20051 = 20051;
inline constexpr std::int32_t kInvalidKeyPath20052 = 20052;

inline constexpr char kMsgGetRecordModeCurrent[] = "Invalid get record mode for index: grmCurrent";
inline constexpr std::int32_t kGetRecordModeCurrent20053 = 20053;

inline constexpr char kMsgBufferSizeExceeded[] = "Buffer size exceeded";
inline constexpr std::int32_t kBufferSizeExceeded20056 = 20056;  // not in the code table

// CheapestCondition: a family of texts; each raising place writes its own.
inline constexpr std::int32_t kCheapestCondition20058 = 20058;  // not in the code table
inline constexpr std::int32_t kCheapestCondition20059 = 20059;  // not in the code table

inline constexpr char kMsgInvalidPageNumber[] = "Invalid page number";
inline constexpr std::int32_t kInvalidPageNumber20064 = 20064;
inline constexpr std::int32_t kInvalidPageNumber20065 = 20065;

inline constexpr char kMsgIndexInvalidPosition[] = "Index error: invalid position";
inline constexpr std::int32_t kIndexInvalidPosition20068 = 20068;
inline constexpr std::int32_t kIndexInvalidPosition20069 = 20069;

inline constexpr char kMsgIndexInvalidPageNumber[] = "Index error: invalid page number";
inline constexpr std::int32_t kIndexInvalidPageNumber20070 = 20070;
inline constexpr std::int32_t kIndexInvalidPageNumber20071 = 20071;

inline constexpr char kMsgEmptyIndexRecord[] = "Cannot retreive record from empty index";
inline constexpr std::int32_t kEmptyIndexRecord20074 = 20074;

inline constexpr char kMsgRecNoBeyondCount[] = "Cannot set RecNo greater than RecordCount";
inline constexpr std::int32_t kRecNoBeyondCount20075 = 20075;

inline constexpr char kMsgIndexInvalidParams[] = "Index error: invalid params";
inline constexpr std::int32_t kIndexInvalidParams20078 = 20078;  // not in the code table

// IndexEndSeek: a family of texts; each raising place writes its own.
inline constexpr std::int32_t kIndexEndSeek20079 = 20079;  // not in the code table

inline constexpr char kMsgPageUsedByOtherSession[] = "Page is used by other session";
inline constexpr std::int32_t kPageUsedByOtherSession20090 = 20090;

inline constexpr char kMsgFreeUncommittedPages[] = "Cannot free not commited pages, page manager classname = %s";
inline constexpr std::int32_t kFreeUncommittedPages20097 = 20097;  // not in the code table

// ---- Memory, data types, sequences, constraints, names, dates (30000-30999) 

inline constexpr char kMsgInvalidPointer[] = "Invalid pointer";
inline constexpr std::int32_t kInvalidPointer30001 = 30001;
inline constexpr std::int32_t kInvalidPointer30002 = 30002;
inline constexpr std::int32_t kInvalidPointer30005 = 30005;

inline constexpr char kMsgMemoryLimitExceeded[] = "Memory limit exceeded (Limit = %d bytes)";
inline constexpr std::int32_t kMemoryLimitExceeded30004 = 30004;

inline constexpr char kMsgSequenceOverflow[] = "Sequence '%s' overflow";
inline constexpr std::int32_t kSequenceOverflow30009 = 30009;  // not in the code table

inline constexpr char kMsgSequenceNotFound[] = "Sequence #%d not found";
inline constexpr std::int32_t kSequenceNotFound30010 = 30010;
inline constexpr std::int32_t kSequenceNotFound30011 = 30011;
inline constexpr std::int32_t kSequenceNotFound30013 = 30013;

inline constexpr char kMsgNoSequenceLastValue[] = "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first";
inline constexpr std::int32_t kNoSequenceLastValue30012 = 30012;

inline constexpr char kMsgReallocMemError[] = "ReallocMem error: %s";
inline constexpr std::int32_t kReallocMemError30014 = 30014;

inline constexpr char kMsgGetMemError[] = "GetMem error: %s";
inline constexpr std::int32_t kGetMemError30015 = 30015;

inline constexpr char kMsgNotNullViolated[] = "Constraint '%s' violated. Value in field '%s' cannot be null";
inline constexpr std::int32_t kNotNullViolated30026 = 30026;  // not in the code table
inline constexpr std::int32_t kNotNullViolated30330 = 30330;  // not in the code table

inline constexpr char kMsgCheckBelowMinimum[] = "Constraint '%s' violated. Value in field '%s' cannot be lower then '%s'";
inline constexpr std::int32_t kCheckBelowMinimum30029 = 30029;

inline constexpr char kMsgCheckAboveMaximum[] = "Constraint '%s' violated. Value in field '%s' cannot be greater then '%s'";
inline constexpr std::int32_t kCheckAboveMaximum30030 = 30030;

inline constexpr char kMsgNotImplemented[] = "Not implemented yet";
inline constexpr std::int32_t kNotImplemented30036 = 30036;
inline constexpr std::int32_t kNotImplemented30037 = 30037;
inline constexpr std::int32_t kNotImplemented30038 = 30038;
inline constexpr std::int32_t kNotImplemented30040 = 30040;

inline constexpr char kMsgIncompatibleDataTypes[] = "Cannot compare Incompatible DataTypes: '%s' and '%s'";
inline constexpr std::int32_t kIncompatibleDataTypes30044 = 30044;  // not in the code table

inline constexpr char kMsgUnknownReturnCode[] = "Unknown return code: %d";
inline constexpr std::int32_t kUnknownReturnCode30045 = 30045;  // not in the code table
inline constexpr std::int32_t kUnknownReturnCode30046 = 30046;  // not in the code table

inline constexpr char kMsgUnknownDataType[] = "Unknown DataType: '%s'";
inline constexpr std::int32_t kUnknownDataType30047 = 30047;  // not in the code table
inline constexpr std::int32_t kUnknownDataType30050 = 30050;

inline constexpr char kMsgCopyIntoNewMemory[] = "Cannot copy data into new memory";
inline constexpr std::int32_t kCopyIntoNewMemory30054 = 30054;

inline constexpr char kMsgValueIsNull[] = "Value is Null";
inline constexpr std::int32_t kValueIsNull30110 = 30110;  // not in the code table
inline constexpr std::int32_t kValueIsNull30140 = 30140;  // not in the code table

inline constexpr char kMsgAmPmExpected[] = "AM/PM word expected, but '%s' found";
inline constexpr std::int32_t kAmPmExpected30129 = 30129;

inline constexpr char kMsgMemoryOverrun[] = "Memory overrun detected";
inline constexpr std::int32_t kMemoryOverrun30137 = 30137;

inline constexpr char kMsgFreeAndNilMemError[] = "FreeAndNillMem error: %s";
inline constexpr std::int32_t kFreeAndNilMemError30138 = 30138;

inline constexpr char kMsgAllocateZeroBytes[] = "Cannot alocate 0 bytes";
inline constexpr std::int32_t kAllocateZeroBytes30286 = 30286;

inline constexpr char kMsgPrimaryKeyDuplicate[] = "Primary Key constraint '%s' violated. Duplicate found.";
inline constexpr std::int32_t kPrimaryKeyDuplicate30319 = 30319;

inline constexpr char kMsgUniqueDuplicate[] = "Constraint unique '%s' violated. Duplicate found.";
inline constexpr std::int32_t kUniqueDuplicate30320 = 30320;

inline constexpr char kMsgIndexNameNotFound[] = "Index '%s' not found";
inline constexpr std::int32_t kIndexNameNotFound30325 = 30325;

inline constexpr char kMsgUnknownGetMemMethod[] = "Unknown GetMem method type: %d";
inline constexpr std::int32_t kUnknownGetMemMethod30340 = 30340;

inline constexpr char kMsgRenameFieldExists[] = "Cannot rename field '%s'. Field '%s' already exists";
inline constexpr std::int32_t kRenameFieldExists30344 = 30344;

// The version check of a saved table reuses the code of the record bit map's
// row check.
inline constexpr std::int32_t kInvalidVersion10454 = 10454;

// Family texts whose exact wording the raising place composes.
inline constexpr char kMsgForeignKeyCheckPrefix[] =
    "Error checking constraint foreign key '%s' in table '%s' - ";
inline constexpr char kMsgCreateTablePrefix[] = "Cannot create table '%s'. ";
inline constexpr char kMsgForeignKeyDefinitionPrefix[] =
    "Invalid foreign key '%s' definition in table '%s' - ";
inline constexpr char kMsgIndexIntegrityPrefix[] = "Index integrity violated. ";

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_ERRORS_H
