// The operations of the DBF expression language: "+", the comparisons,
// NOT, AND, OR and the functions STR, DTOS, SUBSTR, UPPER(CASE) and
// LOWER(CASE). Each reads the arguments of its record and writes its result
// at the write position of the record's destination (expr_defs.h).
//
// Integer arithmetic wraps (32 bits for Integer + Integer, 64 bits once a
// LargeInt takes part); text comparisons trim both texts and fold ASCII
// letters, with no locale.
#ifndef MIROL_DBF_EXPR_FUNCTIONS_H
#define MIROL_DBF_EXPR_FUNCTIONS_H

#include "dbf/expr/expr_parser.h"

//! Adds the DBF language's words to a word table whose duplicates are on,
//! in the order that decides which overload is tried first.
void AddDbfWords(TExpressList& words);

#endif  // MIROL_DBF_EXPR_FUNCTIONS_H
