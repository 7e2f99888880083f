#pragma once
// Typed preference values in named domains: the application's own domain, the global domain
// (preferences shared by every application of the user) and other named domains. Reads of the
// standard defaults search the application's domain, then the global domain; writes go to the
// application's domain. All operations are thread-safe.
//
// Values: bool, integer (qint64), double, string, date (QDateTime), data (QByteArray), array
// (QVariantList) and dictionary (QVariantMap) of those.
#include "Support/GuardedFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace moxly {

class UserDefaults {
public:
    static const QString applicationDomain;   // "app.moxly.Moxly"
    static const QString globalDomain;        // "global"

    explicit UserDefaults(QString ownDomain = applicationDomain);
    virtual ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's defaults, persisted under AppPaths::config() (which follows the test
    // home override at every access).
    static UserDefaults& standard();

    const QString& ownDomain() const { return ownDomain_; }

    // MARK: Reading (own domain, then the global domain)
    QVariant object(const QString& key) const;
    bool contains(const QString& key) const { return object(key).isValid(); }
    // Boolean reading: a bool; a number is true when non-zero; a string is true when it is
    // "yes" or "true" (any case) or a non-zero number. Absent or anything else: false.
    bool boolean(const QString& key) const;
    // Number readings: numbers, bools (0/1) and numeric strings; anything else 0.
    qint64 integer(const QString& key) const;
    double number(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    // The array when every element is a string.
    std::optional<QStringList> stringArray(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;

    // MARK: Writing (own domain)
    // Stores value under key; an invalid QVariant removes the key. Returns false (and stores
    // nothing) for a value of an unsupported type.
    bool set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // MARK: Named domains
    // The value stored under key in exactly that domain.
    QVariant objectInDomain(const QString& domain, const QString& key) const;
    bool setInDomain(const QString& domain, const QString& key, const QVariant& value);
    // The whole domain, or nothing when it does not exist.
    std::optional<QVariantMap> persistentDomain(const QString& domain) const;
    bool setPersistentDomain(const QString& domain, const QVariantMap& values);
    void removePersistentDomain(const QString& domain);

    // MARK: Storage problems of the own domain
    // Why the own domain could not be read this run (and where its contents are kept), empty
    // when it was read or did not exist; it stays for the rest of the run.
    QString readProblem() const;
    // Why the last change to the own domain was not stored, empty after one that was.
    QString saveProblem() const;

    // Domain names are file names: letters, digits, '.', '-' and '_', not starting with '.'.
    static bool isValidDomainName(const QString& domain);
    // Whether the value's type (recursively) is one the defaults can store.
    static bool isStorable(const QVariant& value);
    // The stored text of a date (UTC, ISO 8601 with milliseconds); nothing for an invalid date or
    // one whose UTC year ISO 8601 cannot write (before 0 or after 9999).
    static std::optional<QString> encodedDate(const QDateTime& date);

    // Reads of one value as the typed readers do, for callers holding a value already.
    static bool toBoolean(const QVariant& v);
    static double toNumber(const QVariant& v);

protected:
    // The stored domain, nothing when it does not exist; error set when it exists but cannot be read.
    virtual std::optional<QVariantMap> load(const QString& domain, QString* error) const = 0;
    virtual bool store(const QString& domain, const QVariantMap& values, QString* error) = 0;
    virtual void erase(const QString& domain) = 0;
    // A value that changes whenever the stored domain changes behind our back (empty: never).
    virtual QByteArray version(const QString& domain) const { return {}; }

private:
    struct Cached {
        std::optional<QVariantMap> values;
        QByteArray version;
    };
    const Cached& domainLocked(const QString& domain) const;
    bool writeLocked(const QString& domain, std::optional<QVariantMap> values);

    QString ownDomain_;
    mutable std::mutex mutex_;
    mutable std::map<QString, Cached> cache_;
    mutable QString readProblem_;
    QString saveProblem_;
};

// Defaults kept in memory only (tests).
class InMemoryUserDefaults final : public UserDefaults {
public:
    explicit InMemoryUserDefaults(QString ownDomain = applicationDomain) : UserDefaults(std::move(ownDomain)) {}

protected:
    std::optional<QVariantMap> load(const QString& domain, QString* error) const override;
    bool store(const QString& domain, const QVariantMap& values, QString* error) override;
    void erase(const QString& domain) override;

private:
    mutable std::mutex storeMutex_;
    std::map<QString, QVariantMap> domains_;
};

// Defaults persisted as one JSON file per domain ("<domain>.json", 0600, written atomically).
// A file changed by another process is read again at the next access. A file that cannot be
// read is left as it is and not written over; one that cannot be decoded is kept as
// "<domain>.json.unreadable" before anything else is written (GuardedFile).
class JsonFileUserDefaults final : public UserDefaults {
public:
    // folder empty: AppPaths::config(), resolved at every access.
    explicit JsonFileUserDefaults(QString folder = {}, QString ownDomain = applicationDomain);

    QString filePath(const QString& domain) const;

    // The JSON form of a domain, and back (dates and data are tagged objects).
    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& json, QString* error);

protected:
    std::optional<QVariantMap> load(const QString& domain, QString* error) const override;
    bool store(const QString& domain, const QVariantMap& values, QString* error) override;
    void erase(const QString& domain) override;
    QByteArray version(const QString& domain) const override;

private:
    // The guard of the domain's file as last read, reading it first when it never was.
    const GuardedFile& guardLocked(const QString& domain) const;

    QString folder_;
    mutable std::map<QString, GuardedFile> files_; // by path: the folder may follow the home
};

} // namespace moxly
