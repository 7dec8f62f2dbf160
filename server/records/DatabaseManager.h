// The start-up's match database object: constructing it opens (and creates
// when missing) databases/<name>.sqlite3 in the calling thread and creates
// the tables, before the main window exists.
#pragma once

#include "SQLiteInterface.h"
#include "SingletonEx.h"

#include <QObject>

class DatabaseManager : public SQLiteInterface, public SingletonEx<DatabaseManager>, public QObject
{
public:
    DatabaseManager(const QString &connectionName, const QString &sqlScriptPath);
    ~DatabaseManager() override;
};
