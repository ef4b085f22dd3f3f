#pragma once
// Creating a new store and the statements the program itself runs on its schema.

#include <string>

#include "db/Connection.h"

namespace qb::store {

// Creates a database at params.database and runs the schema in it. Throws DbError
// (Firebird's text) when the file exists already or cannot be created.
void CreateStore(const db::ConnectionParams& params);

// "CREATE OR ALTER VIEW VW_ZOLT$MESSAGES(...": the message view as the upgrade at
// every windowed start writes it, lines joined by CR LF.
std::string MessagesViewSql();

// Creates the descending (FOLDER_ID, ID) index of the message list when a store made
// before it lacks it; changes nothing on a store that has it.
std::string MessageListIndexSql();

// "CREATE OR ALTER PROCEDURE ZOLT$PR_CREATEBOX ...": the procedure as a new store has it
// (Windows-1251), for bringing an older store's version up to date.
std::string CreateBoxProcedureSql();

}  // namespace qb::store
