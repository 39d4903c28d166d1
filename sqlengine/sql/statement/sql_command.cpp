// The statement base.
#include "sqlengine/sql/statement/sql_command.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// Hands the lexer to the token reader and keeps the context by reference, uncopied.
TTesselSQLCommand::TTesselSQLCommand(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselTokenReader(lexer), context_(context) {}
