// Rewrites an SQL text that uses "?" placeholders into one with named
// parameters, as the query component does before it runs such a text.
#ifndef MIROL_SQLENGINE_SQL_LEXER_QUESTION_MARK_PARAMS_H
#define MIROL_SQLENGINE_SQL_LEXER_QUESTION_MARK_PARAMS_H

#include <string>
#include <string_view>

// The text rebuilt token by token, each token followed by a blank and each
// statement by "; ": the n-th "?" of the whole text becomes
// ":Tessel_MS_Param<n>" (n from 1), parameters become ":`name`", quoted
// texts are written in double quotes, back-quoted and bracketed texts keep
// their quotes (inner closing characters doubled), comments are dropped.
// A text without a "?" token comes back unchanged. Lexer errors pass on.
std::string ReplaceQuestionMarkParams(std::string_view text);

#endif  // MIROL_SQLENGINE_SQL_LEXER_QUESTION_MARK_PARAMS_H
