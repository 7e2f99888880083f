// sign-release: makes the release key and signs update archives.
//
//   sign-release new-key <private.pem>     writes a new private key (0600) and prints its public key
//   sign-release public-key <private.pem>  prints the public key of a private key
//   sign-release <private.pem> <Moxly.zip> writes <Moxly.zip>.sig
//
// The printed public key is the value of the build setting MOXLY_RELEASE_PUBLIC_KEY. Keep the
// private key out of the repository.
#include "ReleaseSigner.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

std::optional<std::string> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

// Creates path with mode (it must not exist yet) and writes text to it.
bool writeNew(const std::string& path, const std::string& text, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && ok;
}

int usage()
{
    std::cerr << "usage: sign-release new-key <private.pem>\n"
                 "       sign-release public-key <private.pem>\n"
                 "       sign-release <private.pem> <Moxly.zip>\n";
    return 2;
}

std::optional<std::string> privateKey(const std::string& path)
{
    const std::optional<std::string> pem = readAll(path);
    if (!pem)
        std::cerr << "sign-release: cannot read " << path << "\n";
    return pem;
}

} // namespace

int main(int argc, char** argv)
{
    using moxly::tools::ReleaseSigner;
    if (argc != 3)
        return usage();
    const std::string first = argv[1];
    const std::string second = argv[2];

    if (first == "new-key") {
        const ReleaseSigner::KeyPair pair = ReleaseSigner::generate();
        if (!writeNew(second, pair.privatePem, 0600)) {
            std::cerr << "sign-release: cannot create " << second << " (it must not exist yet)\n";
            return 1;
        }
        std::cout << pair.publicKey << "\n";
        return 0;
    }
    if (first == "public-key") {
        const std::optional<std::string> pem = privateKey(second);
        const std::optional<std::string> key = pem ? ReleaseSigner::publicKey(*pem) : std::nullopt;
        if (!key) {
            std::cerr << "sign-release: " << second << " is not an Ed25519 private key\n";
            return 1;
        }
        std::cout << *key << "\n";
        return 0;
    }

    const std::optional<std::string> pem = privateKey(first);
    const std::optional<std::string> archive = readAll(second);
    if (!pem || !archive) {
        if (!archive)
            std::cerr << "sign-release: cannot read " << second << "\n";
        return 1;
    }
    const std::optional<std::string> signature = ReleaseSigner::sign(*pem, *archive);
    if (!signature) {
        std::cerr << "sign-release: " << first << " is not an Ed25519 private key\n";
        return 1;
    }
    const std::string out = second + ".sig";
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << *signature << "\n";
    if (!file.flush()) {
        std::cerr << "sign-release: cannot write " << out << "\n";
        return 1;
    }
    std::cout << out << "\n";
    return 0;
}
