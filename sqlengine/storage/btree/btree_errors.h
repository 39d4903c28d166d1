// The B-tree index's view onto the engine's error table (error_list.inc):
// index definitions it cannot hold, and pages that break the tree's
// invariants (a damaged saved table), each with the code of its raising
// place.
#ifndef MIROL_SQLENGINE_STORAGE_BTREE_ERRORS_H
#define MIROL_SQLENGINE_STORAGE_BTREE_ERRORS_H

#include <cstdint>

#include "sqlengine/storage/base/error_table.h"

// ---- Entries of the engine's error table (error_list.inc) ----
using tessel_error::kMsgIndexKeyTooLong;
using tessel_error::kIndexKeyTooLong20041;
using tessel_error::kMsgIndexColumnType;
using tessel_error::kIndexColumnType20042;
using tessel_error::kMsgIndexPageHeader;
using tessel_error::kIndexPageHeader20028;
using tessel_error::kMsgIndexCircularLinks;
using tessel_error::kIndexCircularLinks20029;
using tessel_error::kIndexCircularLinks20033;
using tessel_error::kMsgIndexInvalidLeafLink;
using tessel_error::kIndexInvalidLeafLink20030;
using tessel_error::kMsgIndexEmptyNode;
using tessel_error::kIndexEmptyNode20031;
using tessel_error::kMsgIndexPathEntry;
using tessel_error::kIndexPathEntry20032;

#endif  // MIROL_SQLENGINE_STORAGE_BTREE_ERRORS_H
