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
        db.rollback();
        return false;
    }
    return true;
}

Transaction::Transaction(const QSqlDatabase& db)
    : m_begin(new QSqlQuery(db))
    , m_commit(new QSqlQuery(db))
    , m_rollback(new QSqlQuery(db))
{
    m_begin->prepare("BEGIN");
    m_commit->prepare("COMMIT");
    m_rollback->prepare("ROLLBACK");
}

Transaction::~Transaction() = default;

bool Transaction::Run(const std::function<bool()>& body)
{
    if (!m_begin->exec()) {
        LOG_ERROR(QString("Failed to begin a database transaction. Error: %1").arg(ErrorText(*m_begin)));
        return false;
    }
    if (!body()) {
        if (!m_rollback->exec())
            LOG_ERROR(QString("Failed to roll back a database transaction. Error: %1").arg(ErrorText(*m_rollback)));
        return false;
    }
    if (!m_commit->exec()) {
        LOG_ERROR(QString("Failed to commit a database transaction. Error: %1").arg(ErrorText(*m_commit)));
        m_rollback->exec();
        return false;
    }
    return true;
}

} // namespace DbSql
} // namespace Varnesk
