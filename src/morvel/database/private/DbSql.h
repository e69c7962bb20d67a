#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlQuery;

namespace Varnesk {

// Small helpers shared by the library database's operations. Main thread only, like the
// connection they reach.
namespace DbSql {

// The library's named connection, opened when it was closed.
QSqlDatabase Connection();

// Identifiers are stored as the braced, lower-case text form of a UUID (38 characters);
// a text that is not a UUID reads as the null UUID.
QString UuidText(const QUuid& id);
QUuid UuidFromText(const QString& text);

// Date-times are stored as UTC ISO 8601 text with milliseconds ("2020-05-01T10:00:00.000Z"),
// one fixed form so that the texts sort chronologically; an invalid date-time is NULL.
QVariant DateTimeValue(const QDateTime& dateTime);
QDateTime DateTimeFromValue(const QVariant& value);

// The statement text of a query and the driver's error text, for log lines.
QString StatementText(const QSqlQuery& query);
QString ErrorText(const QSqlQuery& query);

// Runs body inside one transaction: commits when it returns true, rolls back otherwise.
// False when the transaction could not be begun or committed, or body failed.
bool RunInTransaction(QSqlDatabase db, const std::function<bool()>& body);

// The same with its BEGIN, COMMIT and ROLLBACK prepared once, for a write repeated many
// times on one connection (the driver's own transaction calls prepare each statement anew).
// Must be deleted before the connection closes.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    bool Run(const std::function<bool()>& body);

private:
    std::unique_ptr<QSqlQuery> _begin;
    std::unique_ptr<QSqlQuery> _commit;
    std::unique_ptr<QSqlQuery> _rollback;
};

} // namespace DbSql

} // namespace Varnesk
