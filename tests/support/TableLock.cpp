/*
 * Holds a LOCK TABLES on its own root connection to the sandbox for the object's lifetime. The
 * destructor unlocks and closes that connection. A failed connect or lock fails the test, but the
 * object is still built and still closed.
 */
#include "TableLock.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

TableLock::TableLock(const QString& table, const char* mode) : m_db(mysql_init(nullptr))
{
    const QByteArray lock = "LOCK TABLES " + table.toUtf8() + " " + mode;
    if (!mysql_real_connect(m_db, TestEnv::sandboxHost().toUtf8().constData(), "root", TestEnv::RootPassword, nullptr,
                            static_cast<unsigned>(TestEnv::sandboxPort()), nullptr, 0) ||
        mysql_query(m_db, lock.constData()) != 0)
        ADD_FAILURE() << "cannot lock " << table.toStdString() << ": " << mysql_error(m_db);
}

TableLock::~TableLock()
{
    mysql_query(m_db, "UNLOCK TABLES");
    mysql_close(m_db);
}
