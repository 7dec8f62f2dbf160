/*
 * Runs initDatabase while constructing, after the bases are built, with the members rather than
 * the parameters of the same names.
 */
#include "DatabaseManager.h"

DatabaseManager::DatabaseManager(const QString &connectionName, const QString &sqlScriptPath)
    : SQLiteInterface(connectionName, sqlScriptPath), SingletonEx<DatabaseManager>(this), QObject(nullptr)
{
    initDatabase(this->connectionName, this->sqlScriptPath);
}

DatabaseManager::~DatabaseManager() = default;
