/*
 * Converts ids and date-times between Qt values and the text kept in the database, and wraps
 * writes in a transaction, either through the driver's own calls or through statements prepared
 * once. Both ways take the body's result as the verdict: true commits, false rolls back. The
 * reason a transaction call failed goes to the log; the caller just gets false.
 */
#include "DbSql.h"

#include "DbManager.h"
#include "Logger.h"

#include <QSqlError>
#include <QSqlQuery>

namespace Varnesk {
namespace DbSql {

QSqlDatabase Connection()
{
    return QSqlDatabase::database(DbManager::KConnectionName, true);
}

QString UuidText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

QUuid UuidFromText(const QString& text)
{
    return QUuid::fromString(text);
}

QVariant DateTimeValue(const QDateTime& dateTime)
{
    // A string variant without a value binds as SQL NULL, which DateTimeFromValue reads back as an
    // invalid date-time. Noon at UTC+2 is written as 10:00:00.000Z.
    if (!dateTime.isValid())
        return QVariant(QVariant::String);
    return dateTime.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime DateTimeFromValue(const QVariant& value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString();
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        dateTime = QDateTime::fromString(text, Qt::ISODate);
    return dateTime.isValid() ? dateTime.toLocalTime() : QDateTime();
}

QString StatementText(const QSqlQuery& query)
{
    // This is the text with its placeholders, so a log line shows ":storyId" and not the bound
    // value.
    return query.lastQuery();
}

QString ErrorText(const QSqlQuery& query)
{
    return query.lastError().text();
}

bool RunInTransaction(QSqlDatabase db, const std::function<bool()>& body)
{
    if (!db.transaction()) {
        LOG_ERROR(QString("Failed to begin a database transaction. Error: %1").arg(db.lastError().text()));
        return false;
    }
    if (!body()) {
        if (!db.rollback())
            LOG_ERROR(QString("Failed to roll back a database transaction. Error: %1").arg(db.lastError().text()));
        return false;
    }
    if (!db.commit()) {
        LOG_ERROR(QString("Failed to commit a database transaction. Error: %1").arg(db.lastError().text()));
        // A failed commit can leave the transaction open, and the next begin on this connection
        // would then fail.
        db.rollback();
        return false;
    }
    return true;
}

Transaction::Transaction(const QSqlDatabase& db)
    : _begin(new QSqlQuery(db))
    , _commit(new QSqlQuery(db))
    , _rollback(new QSqlQuery(db))
{
    _begin->prepare("BEGIN");
    _commit->prepare("COMMIT");
    _rollback->prepare("ROLLBACK");
}

// Defined here because the header only forward-declares QSqlQuery, and unique_ptr needs the full
// type to delete it.
Transaction::~Transaction() = default;

bool Transaction::Run(const std::function<bool()>& body)
{
    if (!_begin->exec()) {
        LOG_ERROR(QString("Failed to begin a database transaction. Error: %1").arg(ErrorText(*_begin)));
        return false;
    }
    if (!body()) {
        if (!_rollback->exec())
            LOG_ERROR(QString("Failed to roll back a database transaction. Error: %1").arg(ErrorText(*_rollback)));
        return false;
    }
    if (!_commit->exec()) {
        LOG_ERROR(QString("Failed to commit a database transaction. Error: %1").arg(ErrorText(*_commit)));
        _rollback->exec();
        return false;
    }
    return true;
}

} // namespace DbSql
} // namespace Varnesk
