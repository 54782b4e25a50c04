#pragma once

#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <optional>

// The service's one database: an SQLite file (the default, no set-up) or PostgreSQL
// ("postgresql://user:password@host:port/name" or "postgresql:///name?host=/socket/dir").
// Each thread that asks gets a connection of its own. The schema is made and upgraded
// by numbered migrations, the same for both.
class CloudDatabase
{
public:
    enum class Kind { sqlite, postgresql };
    static constexpr int schemaVersion = 3;

    // Opens (and for SQLite creates) the database; the reason when it cannot.
    static std::unique_ptr<CloudDatabase> open(const QString& location, QString* error);
    ~CloudDatabase();

    Kind kind() const { return m_kind; }
    // The calling thread's connection (opened on first use).
    QSqlDatabase connection();
    // A statement of the calling thread's connection, prepared once and then reused (for
    // the requests that every call makes: parsing the SQL is most of their cost).
    QSqlQuery& prepared(const QString& sql);

    // The schema version the database holds (0: none yet).
    int storedVersion();
    // Runs the migrations it lacks. Refuses a database whose schema is newer than this
    // program knows. Says what went wrong.
    bool migrate(QString* error);

    // The HTTP status of a failed statement: 507 for a full disk, 503 for a database
    // that is read-only, busy or gone, else 500. Never a 4xx: it is the service's fault.
    int statusFor(const QSqlError& error) const;
    // Why an SQLite database cannot be written (its folder or file), or empty.
    QString notWritableReason() const;

    // The column type of binary data.
    QString blobType() const { return m_kind == Kind::sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA"); }

private:
    CloudDatabase(Kind kind, QString prefix);
    bool configure(QSqlDatabase& db, QString* error);
    // An SQLite file (and its journal) readable by its owner only.
    void tightenFiles();

    Kind m_kind;
    QString m_prefix; // connection names
    // Tells this database's statements from those of one made later at the same address.
    const quint64 m_id = nextId++;
    static inline std::atomic<quint64> nextId{1};
    QString m_location;
    QMutex m_preparedMutex;
    std::map<std::pair<QString, QString>, std::unique_ptr<QSqlQuery>> m_prepared; // (connection, SQL)
};
