#pragma once
// Another session of the sandbox holds a table locked (LOCK TABLES) while one lives: statements
// of the program that need the table wait for it.

#include <QString>

#include <mysql.h>

class TableLock
{
  public:
    // table: "schema.table"; mode: "WRITE" (every statement waits) or "READ" (changes wait).
    explicit TableLock(const QString& table, const char* mode = "WRITE");
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

  private:
    MYSQL* m_db;
};
