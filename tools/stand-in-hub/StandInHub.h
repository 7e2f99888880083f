#pragma once
// A stand-in for the model hub, for tests: an HTTPS server on 127.0.0.1 (any free port) with a
// self-signed certificate made when it starts. It serves
//   GET /api/models/<owner>/<name>/tree/<revision>    the repository's file listing (JSON)
//   GET /<owner>/<name>/resolve/<revision>/<path>     a file, with "Range: bytes=N-" support
//   GET /cdn/<owner>/<name>/<revision>/<path>         the same file, where redirects point
// and can be told to misbehave in the ways a real server or network does. Fixed answers for any
// other path (a release feed, a release record, archives) can be added with serve().
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace moxly::tools {

class StandInHub {
public:
    struct File {
        std::string path;
        std::string content;
        bool lfs = false;  // listed with an "lfs" record (SHA-256) instead of a git oid only
    };

    struct Faults {
        bool ignoreRange = false;  // answer range requests with 200 and the whole file
        int status = 0;            // answer every file request with this status (0: serve normally)
        int listingStatus = 0;     // answer listings with this status (0: normally)
        int64_t closeAfter = -1;   // close the connection once this many body bytes are sent
        int64_t wrongOffset = 0;   // 206 answers start this many bytes after the requested offset
        int64_t extraBytes = 0;    // bytes sent after the file's end
        bool corrupt = false;      // one byte in the middle of every file flipped (same size)
        std::string redirect;      // "https": 302 to the hub's /cdn/ address; "http": to a plain-http one
        size_t chunkBytes = 16384; // bytes written at a time ...
        int pauseMs = 0;           // ... with this pause after each
    };

    struct Request {
        std::string path;
        std::string range;      // the "Range" header, empty when absent
        std::string userAgent;  // the "User-Agent" header
        int status = 0;
        std::multimap<std::string, std::string> headers;  // every header, names in lower case

        // The first value of the header (any case), empty when absent.
        std::string header(const std::string& name) const;
    };

    // A fixed answer to GET of one path.
    struct Route {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        int delayMs = 0;  // waits this long before answering (cut short when the hub stops)
        // When above 0: the body is `body` repeated up to this many bytes, sent in pieces with no
        // length announced, for as long as the client takes them (a stand-in for an endless body).
        int64_t streamBytes = 0;
    };

    StandInHub();
    ~StandInHub();
    StandInHub(const StandInHub&) = delete;
    StandInHub& operator=(const StandInHub&) = delete;

    // "https://127.0.0.1:<port>".
    std::string origin() const;
    // The PEM file of the certificate the hub presents (trust it as a CA).
    std::string caFile() const;

    // Serves files under repo at revision; the listing is made from them (plus a folder entry).
    void addRepo(const std::string& repo, const std::string& revision, std::vector<File> files);
    // Answers the listing of repo at revision with this JSON text instead.
    void setListing(const std::string& repo, const std::string& revision, const std::string& json);
    void setFaults(const Faults& faults);
    // Answers GET of exactly `path` (no query) with route, ahead of the endpoints above; a
    // second call for the same path replaces the answer.
    void serve(const std::string& path, Route route);

    // Holds the transfer of `path` once `bytes` of the file have been sent, until release() or
    // until the hub stops.
    void holdAfter(const std::string& path, int64_t bytes);
    bool waitUntilHeld(int timeoutMs);
    void release();

    std::vector<Request> requests() const;
    // The requests for files whose path ends with `suffix`.
    std::vector<Request> requestsFor(const std::string& suffix) const;
    void clearRequests();

    // Hex digests, as the listing gives them.
    static std::string sha256Hex(const std::string& data);
    static std::string gitBlobSha1Hex(const std::string& data);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace moxly::tools
