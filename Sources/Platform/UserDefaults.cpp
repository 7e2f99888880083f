#include "Platform/UserDefaults.h"

#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <sys/stat.h>

namespace moxly {

const QString UserDefaults::applicationDomain = QStringLiteral("app.moxly.Moxly");
const QString UserDefaults::globalDomain = QStringLiteral("global");

UserDefaults::UserDefaults(QString ownDomain) : ownDomain_(std::move(ownDomain)) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static JsonFileUserDefaults instance;
    return instance;
}

bool UserDefaults::isValidDomainName(const QString& domain)
{
    // Anchored at the very ends: "$" alone would also match before a final line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}")));
    return pattern.match(domain).hasMatch();
}

std::optional<QString> UserDefaults::encodedDate(const QDateTime& date)
{
    // ISO 8601 has no form for years before 0 or after 9999: Qt writes such dates as "".
    if (!date.isValid())
        return std::nullopt;
    const QString text = date.toUTC().toString(Qt::ISODateWithMs);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool UserDefaults::isStorable(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::ULongLong:
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    case QMetaType::QDateTime:
        return encodedDate(value.toDateTime()).has_value();
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList:
        for (const QVariant& v : value.toList())
            if (!isStorable(v))
                return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isStorable(it.value()))
                return false;
        return true;
    }
    default:
        return false;
    }
}

namespace {
// Normalises storable values to the eight types the readers hand out.
QVariant normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toUTC());
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list.append(s);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& v : value.toList())
            list.append(normalized(v));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = normalized(it.value());
        return map;
    }
    default:
        return value;
    }
}
} // namespace

const UserDefaults::Cached& UserDefaults::domainLocked(const QString& domain) const
{
    const QByteArray current = version(domain);
    auto it = cache_.find(domain);
    if (it == cache_.end() || it->second.version != current) {
        QString error;
        Cached fresh{load(domain, &error), current};
        if (!error.isEmpty()) {
            qWarning("Preferences: %s", qPrintable(error));
            if (domain == ownDomain_ && readProblem_.isEmpty())
                readProblem_ = error;
        }
        it = cache_.insert_or_assign(domain, std::move(fresh)).first;
    }
    return it->second;
}

bool UserDefaults::writeLocked(const QString& domain, std::optional<QVariantMap> values)
{
    QString error;
    if (values) {
        const bool stored = store(domain, *values, &error);
        if (domain == ownDomain_)
            saveProblem_ = stored ? QString() : error;
        if (!stored) {
            qWarning("Preferences: %s", qPrintable(error));
            return false;
        }
    } else {
        erase(domain);
    }
    cache_.insert_or_assign(domain, Cached{std::move(values), version(domain)});
    return true;
}

QString UserDefaults::readProblem() const
{
    std::lock_guard lock(mutex_);
    return readProblem_;
}

QString UserDefaults::saveProblem() const
{
    std::lock_guard lock(mutex_);
    return saveProblem_;
}

QVariant UserDefaults::objectInDomain(const QString& domain, const QString& key) const
{
    if (!isValidDomainName(domain))
        return {};
    std::lock_guard lock(mutex_);
    const Cached& cached = domainLocked(domain);
    return cached.values ? cached.values->value(key) : QVariant();
}

QVariant UserDefaults::object(const QString& key) const
{
    std::lock_guard lock(mutex_);
    for (const QString& domain : {ownDomain_, globalDomain}) {
        const Cached& cached = domainLocked(domain);
        if (cached.values) {
            auto it = cached.values->constFind(key);
            if (it != cached.values->cend())
                return it.value();
        }
    }
    return {};
}

bool UserDefaults::toBoolean(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toDouble() != 0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("yes") || s == QLatin1String("true"))
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    default:
        return false;
    }
}

double UserDefaults::toNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    default:
        return 0;
    }
}

bool UserDefaults::boolean(const QString& key) const { return toBoolean(object(key)); }

double UserDefaults::number(const QString& key) const { return toNumber(object(key)); }

qint64 UserDefaults::integer(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return i;
    }
    const double d = toNumber(v);
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return qint64(d);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    const auto list = array(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const QVariant& v : *list) {
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

bool UserDefaults::setInDomain(const QString& domain, const QString& key, const QVariant& value)
{
    if (!isValidDomainName(domain))
        return false;
    if (value.isValid() && !isStorable(value))
        return false;
    std::lock_guard lock(mutex_);
    const Cached& cached = domainLocked(domain);
    QVariantMap values = cached.values.value_or(QVariantMap());
    if (!value.isValid()) {
        if (!cached.values || !values.contains(key))
            return true;
        values.remove(key);
    } else {
        values.insert(key, normalized(value));
    }
    return writeLocked(domain, std::move(values));
}

bool UserDefaults::set(const QString& key, const QVariant& value) { return setInDomain(ownDomain_, key, value); }

void UserDefaults::remove(const QString& key) { setInDomain(ownDomain_, key, QVariant()); }

std::optional<QVariantMap> UserDefaults::persistentDomain(const QString& domain) const
{
    if (!isValidDomainName(domain))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    return domainLocked(domain).values;
}

bool UserDefaults::setPersistentDomain(const QString& domain, const QVariantMap& values)
{
    if (!isValidDomainName(domain) || !isStorable(values))
        return false;
    std::lock_guard lock(mutex_);
    return writeLocked(domain, normalized(values).toMap());
}

void UserDefaults::removePersistentDomain(const QString& domain)
{
    if (!isValidDomainName(domain))
        return;
    std::lock_guard lock(mutex_);
    writeLocked(domain, std::nullopt);
}

// MARK: - InMemoryUserDefaults

std::optional<QVariantMap> InMemoryUserDefaults::load(const QString& domain, QString*) const
{
    std::lock_guard lock(storeMutex_);
    auto it = domains_.find(domain);
    if (it == domains_.end())
        return std::nullopt;
    return it->second;
}

bool InMemoryUserDefaults::store(const QString& domain, const QVariantMap& values, QString*)
{
    std::lock_guard lock(storeMutex_);
    domains_[domain] = values;
    return true;
}

void InMemoryUserDefaults::erase(const QString& domain)
{
    std::lock_guard lock(storeMutex_);
    domains_.erase(domain);
}

// MARK: - JsonFileUserDefaults

JsonFileUserDefaults::JsonFileUserDefaults(QString folder, QString ownDomain)
    : UserDefaults(std::move(ownDomain)), folder_(std::move(folder))
{
}

QString JsonFileUserDefaults::filePath(const QString& domain) const
{
    const QString folder = folder_.isEmpty() ? AppPaths::config() : folder_;
    return QDir(folder).filePath(domain + QStringLiteral(".json"));
}

namespace {
const QString dateTag = QStringLiteral("$date");
const QString dataTag = QStringLiteral("$data");

// Dictionary keys starting with '$' get one more, so they never look like a tag.
QString escapeKey(const QString& key) { return key.startsWith(u'$') ? QStringLiteral("$") + key : key; }
QString unescapeKey(const QString& key) { return key.startsWith(QStringLiteral("$$")) ? key.mid(1) : key; }

QJsonValue toJson(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QDateTime:
        return QJsonObject{{dateTag, UserDefaults::encodedDate(v.toDateTime()).value_or(QString())}};
    case QMetaType::QByteArray:
        return QJsonObject{{dataTag, QString::fromLatin1(v.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : v.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(escapeKey(it.key()), toJson(it.value()));
        return object;
    }
    default:
        return QJsonValue();
    }
}

std::optional<QVariant> fromJson(const QJsonValue& j)
{
    switch (j.type()) {
    case QJsonValue::Bool:
        return QVariant(j.toBool());
    case QJsonValue::Double: {
        const double d = j.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
            return QVariant(qint64(d));
        return QVariant(d);
    }
    case QJsonValue::String:
        return QVariant(j.toString());
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : j.toArray()) {
            auto v = fromJson(item);
            if (!v)
                return std::nullopt;
            list.append(*v);
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        const QJsonObject object = j.toObject();
        if (object.size() == 1 && object.contains(dateTag)) {
            // Only a date that can be written back: one whose UTC year has four digits.
            const QDateTime date = QDateTime::fromString(object.value(dateTag).toString(), Qt::ISODateWithMs);
            if (!UserDefaults::encodedDate(date))
                return std::nullopt;
            return QVariant(date.toUTC());
        }
        if (object.size() == 1 && object.contains(dataTag)) {
            const auto decoded = QByteArray::fromBase64Encoding(object.value(dataTag).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return QVariant(*decoded);
        }
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            auto v = fromJson(it.value());
            if (!v)
                return std::nullopt;
            map.insert(unescapeKey(it.key()), *v);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}
} // namespace

QByteArray JsonFileUserDefaults::encode(const QVariantMap& values)
{
    return QJsonDocument(toJson(values).toObject()).toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> JsonFileUserDefaults::decode(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    auto v = fromJson(doc.object());
    if (!v) {
        if (error)
            *error = QStringLiteral("a tagged value is malformed");
        return std::nullopt;
    }
    return v->toMap();
}

std::optional<QVariantMap> JsonFileUserDefaults::load(const QString& domain, QString* error) const
{
    const QString path = filePath(domain);
    GuardedFile file(path);
    std::optional<QVariantMap> values;
    if (const std::optional<QByteArray> bytes = file.read()) {
        QString why;
        values = decode(*bytes, &why);
        if (!values)
            file.reject(*bytes, why);
    }
    *error = file.problem();
    files_.insert_or_assign(path, std::move(file));
    return values;
}

const GuardedFile& JsonFileUserDefaults::guardLocked(const QString& domain) const
{
    const QString path = filePath(domain);
    if (!files_.count(path)) {
        // Not read yet (a whole domain set at once): read it now, so that nothing it holds is lost.
        QString ignored;
        load(domain, &ignored);
    }
    return files_.at(path);
}

bool JsonFileUserDefaults::store(const QString& domain, const QVariantMap& values, QString* error)
{
    // Synced before the rename, as the writing memory is: a power cut right after a change must
    // not leave an empty file behind, which would bring back every default.
    return guardLocked(domain).write(encode(values), AtomicFile::Private, error);
}

void JsonFileUserDefaults::erase(const QString& domain)
{
    const QString path = filePath(domain);
    QFile::remove(path);
    files_.erase(path);
}

QByteArray JsonFileUserDefaults::version(const QString& domain) const
{
    const QString path = filePath(domain);
    struct stat st;
    QByteArray v = QFile::encodeName(path);
    if (::stat(v.constData(), &st) != 0)
        return v + "|none";
    return v + '|' + QByteArray::number(qulonglong(st.st_ino)) + '|' + QByteArray::number(qlonglong(st.st_size)) + '|'
        + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec))
        // The change time too: a file that could not be read may become readable by a change of
        // its mode alone, and must then be read before anything is written over it.
        + '|' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

} // namespace moxly
