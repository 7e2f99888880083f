#include "StandInHub.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <optional>
#include <stdexcept>
#include <thread>

namespace moxly::tools {

namespace {

std::string hex(const unsigned char* bytes, unsigned n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string digest(const EVP_MD* md, const std::string& prefix, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, prefix.data(), prefix.size());
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, out, &n);
    EVP_MD_CTX_free(ctx);
    return hex(out, n);
}

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and localhost.
std::pair<EVP_PKEY*, X509*> makeCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert)
        throw std::runtime_error("cannot make a key");
    X509_set_version(cert, 2);
    std::random_device random;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(random() & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const std::pair<const char*, const char*> extensions[] = {
        {"basicConstraints", "critical,CA:TRUE"},
        {"keyUsage", "critical,digitalSignature,keyCertSign"},
        {"subjectKeyIdentifier", "hash"},
        {"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
    };
    for (const auto& [extName, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, extName, value);
        if (!ext)
            throw std::runtime_error("cannot make a certificate extension");
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (!X509_sign(cert, key, EVP_sha256()))
        throw std::runtime_error("cannot sign the certificate");
    return {key, cert};
}

// Every byte but the unreserved characters and "/" as %XX.
std::string percentEncode(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// N of "bytes=N-", the only form the store sends.
std::optional<int64_t> rangeStart(const std::string& header)
{
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0 || header.size() < prefix.size() + 2 || header.back() != '-')
        return std::nullopt;
    const std::string digits = header.substr(prefix.size(), header.size() - prefix.size() - 1);
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

std::string lowerCase(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string repoKey(const std::string& repo, const std::string& revision) { return repo + "@" + revision; }

} // namespace

struct StandInHub::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::filesystem::path folder;
    std::string caFile;

    mutable std::mutex mutex;
    std::condition_variable heldChanged;
    std::map<std::string, std::map<std::string, File>> repos;  // repoKey -> path -> file
    std::map<std::string, std::string> listings;               // repoKey -> JSON
    Faults faults;
    std::map<std::string, Route> routes;
    std::vector<Request> log;
    std::string holdPath;
    int64_t holdBytes = -1;
    bool held = false;
    bool released = false;
    bool stopping = false;

    std::string listingFor(const std::string& key) const
    {
        if (auto it = listings.find(key); it != listings.end())
            return it->second;
        nlohmann::json list = nlohmann::json::array();
        list.push_back({{"type", "directory"}, {"oid", std::string(40, 'd')}, {"path", "extras"}});
        for (const auto& [path, file] : repos.at(key)) {
            nlohmann::json entry = {{"type", "file"}, {"path", path}, {"size", file.content.size()}};
            if (file.lfs) {
                entry["oid"] = gitBlobSha1Hex("version https://git-lfs.github.com/spec/v1\n" + path);
                entry["lfs"] = {{"oid", sha256Hex(file.content)}, {"size", file.content.size()}, {"pointerSize", 134}};
            } else {
                entry["oid"] = gitBlobSha1Hex(file.content);
            }
            list.push_back(entry);
        }
        return list.dump();
    }

    // The log entry of a request answered with status; call with the mutex held.
    void record(const httplib::Request& req, int status)
    {
        Request entry;
        entry.path = req.path;
        entry.range = req.get_header_value("Range");
        entry.userAgent = req.get_header_value("User-Agent");
        entry.status = status;
        for (const auto& [name, value] : req.headers)
            entry.headers.emplace(lowerCase(name), value);
        log.push_back(std::move(entry));
    }

    // Answers a path added with serve(); false for any other path.
    bool serveRoute(const httplib::Request& req, httplib::Response& res)
    {
        std::unique_lock lock(mutex);
        const auto it = routes.find(req.path);
        if (it == routes.end())
            return false;
        const Route route = it->second;
        record(req, route.status);
        if (route.delayMs > 0)
            heldChanged.wait_for(lock, std::chrono::milliseconds(route.delayMs), [&] { return stopping; });
        res.status = route.status;
        if (route.streamBytes <= 0) {
            res.set_content(route.body, route.contentType);
            return true;
        }
        // A piece of about 64 KiB made of whole repeats of the body.
        const std::string unit = route.body.empty() ? std::string("x") : route.body;
        std::string piece;
        while (piece.size() < 65536)
            piece += unit;
        res.set_chunked_content_provider(
            route.contentType, [this, piece, left = route.streamBytes](size_t, httplib::DataSink& sink) mutable {
                {
                    std::lock_guard guard(mutex);
                    if (stopping)
                        return false;
                }
                if (left <= 0) {
                    sink.done();
                    return true;
                }
                const size_t n = size_t(std::min<int64_t>(left, int64_t(piece.size())));
                left -= int64_t(n);
                return sink.write(piece.data(), n);
            });
        return true;
    }

    void serveListing(const httplib::Request& req, httplib::Response& res)
    {
        const std::string key = repoKey(req.matches[1], req.matches[2]);
        std::lock_guard lock(mutex);
        if (faults.listingStatus) {
            res.status = faults.listingStatus;
            res.set_content("{\"error\":\"fault\"}", "application/json");
        } else if (!repos.count(key) && !listings.count(key)) {
            res.status = 404;
            res.set_content("{\"error\":\"Repository not found\"}", "application/json");
        } else {
            res.status = 200;
            res.set_content(listingFor(key), "application/json");
        }
        record(req, res.status);
    }

    void serveFile(const httplib::Request& req, httplib::Response& res, bool viaCdn)
    {
        const std::string repo = req.matches[1], revision = req.matches[2], path = req.matches[3];
        std::unique_lock lock(mutex);
        const Faults f = faults;
        const auto repoIt = repos.find(repoKey(repo, revision));
        const File* file = nullptr;
        if (repoIt != repos.end())
            if (auto it = repoIt->second.find(path); it != repoIt->second.end())
                file = &it->second;
        auto answer = [&](int status, const std::string& body) {
            res.status = status;
            res.set_content(body, "text/plain");
            record(req, status);
        };
        if (!file)
            return answer(404, "Entry not found");
        if (f.status)
            return answer(f.status, "fault");
        if (!viaCdn && !f.redirect.empty()) {
            const std::string scheme = f.redirect == "http" ? "http" : "https";
            res.status = 302;
            res.set_content("Found", "text/plain");
            res.set_header("Location", scheme + "://127.0.0.1:" + std::to_string(port) + "/cdn/" + repo + "/" + revision
                                           + "/" + percentEncode(path));
            record(req, 302);
            return;
        }

        std::string content = file->content;
        if (f.corrupt && !content.empty())
            content[content.size() / 2] = char(content[content.size() / 2] ^ 0x5a);
        const int64_t size = int64_t(content.size());
        int64_t start = 0;
        const std::string range = req.get_header_value("Range");
        const std::optional<int64_t> asked = rangeStart(range);
        if (asked && !f.ignoreRange) {
            start = *asked;
            if (start >= size) {
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return answer(416, "Range not satisfiable");
            }
            start = std::min(size, start + f.wrongOffset);
            res.status = 206;
            res.set_header("Content-Range",
                           "bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
        } else {
            res.status = 200;
        }
        record(req, res.status);
        const std::string body = content.substr(size_t(start)) + std::string(size_t(f.extraBytes), 'X');
        lock.unlock();

        res.set_content_provider(body.size(), "application/octet-stream",
                                 [this, body, start, path, f](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (f.closeAfter >= 0 && int64_t(offset) >= f.closeAfter)
                                         return false;
                                     size_t n = std::min(length, std::max<size_t>(1, f.chunkBytes));
                                     if (f.closeAfter >= 0)
                                         n = std::min(n, size_t(f.closeAfter - int64_t(offset)));
                                     if (!waitAtHold(path, start + int64_t(offset), n))
                                         return false;
                                     if (!sink.write(body.data() + offset, n))
                                         return false;
                                     if (f.pauseMs > 0)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(f.pauseMs));
                                     return true;
                                 });
    }

    // Before sending n bytes at fileOffset: shortens n to stop at the hold point, and waits there
    // once it is reached. False when the hub stops meanwhile.
    bool waitAtHold(const std::string& path, int64_t fileOffset, size_t& n)
    {
        std::unique_lock lock(mutex);
        if (path != holdPath || holdBytes < 0 || released)
            return !stopping;
        if (fileOffset < holdBytes) {
            n = std::min(n, size_t(holdBytes - fileOffset));
            return true;
        }
        held = true;
        heldChanged.notify_all();
        heldChanged.wait(lock, [&] { return released || stopping; });
        return !stopping;
    }
};

StandInHub::StandInHub() : impl_(std::make_unique<Impl>())
{
    auto [key, cert] = makeCertificate();
    char folderTemplate[] = "/tmp/moxly-hub-XXXXXX";
    if (!mkdtemp(folderTemplate))
        throw std::runtime_error("cannot make the hub's folder");
    impl_->folder = folderTemplate;
    impl_->caFile = (impl_->folder / "hub-ca.pem").string();
    if (FILE* out = std::fopen(impl_->caFile.c_str(), "w")) {
        PEM_write_X509(out, cert);
        std::fclose(out);
    }
    impl_->server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!impl_->server->is_valid())
        throw std::runtime_error("the hub's TLS set-up failed");

    Impl* d = impl_.get();
    // Range requests are answered by the handlers themselves, so that they can also answer them
    // the wrong way; the server library would otherwise cut every body to the asked range.
    d->server->set_pre_routing_handler([d](const httplib::Request& req, httplib::Response& res) {
        const_cast<httplib::Request&>(req).ranges.clear();
        if (req.method == "GET" && d->serveRoute(req, res))
            return httplib::Server::HandlerResponse::Handled;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    d->server->Get(R"(/api/models/([^/]+/[^/]+)/tree/([^/]+))",
                   [d](const httplib::Request& req, httplib::Response& res) { d->serveListing(req, res); });
    d->server->Get(R"(/cdn/([^/]+/[^/]+)/([^/]+)/(.+))",
                   [d](const httplib::Request& req, httplib::Response& res) { d->serveFile(req, res, true); });
    d->server->Get(R"(/([^/]+/[^/]+)/resolve/([^/]+)/(.+))",
                   [d](const httplib::Request& req, httplib::Response& res) { d->serveFile(req, res, false); });
    d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("the hub cannot listen");
    d->thread = std::thread([d] { d->server->listen_after_bind(); });
    while (!d->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandInHub::~StandInHub()
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->heldChanged.notify_all();
    }
    impl_->server->stop();
    impl_->thread.join();
    std::error_code ignored;
    std::filesystem::remove_all(impl_->folder, ignored);
}

std::string StandInHub::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

std::string StandInHub::caFile() const { return impl_->caFile; }

void StandInHub::addRepo(const std::string& repo, const std::string& revision, std::vector<File> files)
{
    std::lock_guard lock(impl_->mutex);
    auto& served = impl_->repos[repoKey(repo, revision)];
    for (File& f : files)
        served[f.path] = std::move(f);
}

void StandInHub::setListing(const std::string& repo, const std::string& revision, const std::string& json)
{
    std::lock_guard lock(impl_->mutex);
    impl_->listings[repoKey(repo, revision)] = json;
}

void StandInHub::setFaults(const Faults& faults)
{
    std::lock_guard lock(impl_->mutex);
    impl_->faults = faults;
}

void StandInHub::serve(const std::string& path, Route route)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routes[path] = std::move(route);
}

void StandInHub::holdAfter(const std::string& path, int64_t bytes)
{
    std::lock_guard lock(impl_->mutex);
    impl_->holdPath = path;
    impl_->holdBytes = bytes;
    impl_->held = false;
    impl_->released = false;
}

bool StandInHub::waitUntilHeld(int timeoutMs)
{
    std::unique_lock lock(impl_->mutex);
    return impl_->heldChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return impl_->held; });
}

void StandInHub::release()
{
    std::lock_guard lock(impl_->mutex);
    impl_->released = true;
    impl_->heldChanged.notify_all();
}

std::string StandInHub::Request::header(const std::string& name) const
{
    const auto it = headers.find(lowerCase(name));
    return it == headers.end() ? std::string() : it->second;
}

std::vector<StandInHub::Request> StandInHub::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<StandInHub::Request> StandInHub::requestsFor(const std::string& suffix) const
{
    std::vector<Request> matching;
    for (const Request& r : requests())
        if (r.path.size() >= suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0
            && r.path.find("/api/models/") != 0)
            matching.push_back(r);
    return matching;
}

void StandInHub::clearRequests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

std::string StandInHub::sha256Hex(const std::string& data) { return digest(EVP_sha256(), "", data); }

std::string StandInHub::gitBlobSha1Hex(const std::string& data)
{
    return digest(EVP_sha1(), "blob " + std::to_string(data.size()) + std::string(1, '\0'), data);
}

} // namespace moxly::tools
