#include "Runtime/SafeTensors.h"
#include "Runtime/ModelLoadError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace moxly::rt {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr uint64_t kMaxHeaderBytes = 100ull << 20;

DataType parseType(const std::string& name)
{
    if (name == "U32") return DataType::U32;
    if (name == "F16") return DataType::F16;
    if (name == "BF16") return DataType::BF16;
    if (name == "F32") return DataType::F32;
    return DataType::Other;
}

bool mulOverflows(uint64_t a, uint64_t b, uint64_t& out)
{
    return __builtin_mul_overflow(a, b, &out);
}

} // namespace

const char* dataTypeName(DataType type)
{
    switch (type) {
    case DataType::U32: return "U32";
    case DataType::F16: return "F16";
    case DataType::BF16: return "BF16";
    case DataType::F32: return "F32";
    case DataType::Other: break;
    }
    return "other";
}

size_t dataTypeSize(DataType type)
{
    switch (type) {
    case DataType::U32: case DataType::F32: return 4;
    case DataType::F16: case DataType::BF16: return 2;
    case DataType::Other: break;
    }
    return 0;
}

int64_t TensorView::elements() const
{
    int64_t n = 1;
    for (int64_t d : shape) n *= d;
    return n;
}

std::string TensorView::shapeText() const
{
    std::string out = "[";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(shape[i]);
    }
    return out + "]";
}

ScalarType TensorView::scalarType() const
{
    return type == DataType::F16 ? ScalarType::F16 : type == DataType::BF16 ? ScalarType::BF16 : ScalarType::F32;
}

std::vector<float> TensorView::toFloats() const
{
    const int64_t n = elements();
    std::vector<float> out(static_cast<size_t>(n));
    if (!isFloat())
        throw ModelLoadError("The tensor " + name + " in " + file + " has the type " + typeName
                             + "; a float type (F16, BF16 or F32) is needed.");
    convertToFloat(data, scalarType(), n, out.data());
    return out;
}

void TensorView::releasePages() const
{
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(data) + bytes) / page * page;
    if (data && end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

std::shared_ptr<SafeTensorsFile> SafeTensorsFile::open(const std::string& path)
{
    std::shared_ptr<SafeTensorsFile> file(new SafeTensorsFile());
    file->name_ = fs::path(path).filename().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ModelLoadError("Can't open " + file->name_ + ": " + std::strerror(errno) + ".");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ModelLoadError(file->name_ + " is not a readable file.");
    }
    file->size_ = size_t(st.st_size);
    if (file->size_ < 8) {
        ::close(fd);
        throw ModelLoadError(file->name_ + " is truncated: it is too short to hold a header.");
    }
    void* map = ::mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        throw ModelLoadError("Can't map " + file->name_ + " into memory: " + std::strerror(errno) + ".");
    file->base_ = static_cast<const uint8_t*>(map);
    file->parse(); // the destructor unmaps if this throws (shared_ptr already owns the file)
    return file;
}

SafeTensorsFile::~SafeTensorsFile()
{
    if (base_) ::munmap(const_cast<uint8_t*>(base_), size_);
}

void SafeTensorsFile::parse()
{
    uint64_t headerLen = 0;
    for (int i = 7; i >= 0; --i) headerLen = (headerLen << 8) | base_[i];
    if (headerLen > kMaxHeaderBytes)
        throw ModelLoadError(name_ + " is damaged: its header length (" + std::to_string(headerLen)
                             + " bytes) is not plausible.");
    if (headerLen > size_ - 8)
        throw ModelLoadError(name_ + " is truncated: its header runs past the end of the file.");
    const char* text = reinterpret_cast<const char*>(base_ + 8);
    json header = json::parse(text, text + headerLen, nullptr, false);
    if (header.is_discarded() || !header.is_object())
        throw ModelLoadError(name_ + " is damaged: its header is not a JSON object.");

    const uint8_t* dataStart = base_ + 8 + headerLen;
    const uint64_t dataSize = size_ - 8 - headerLen;
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (it.key() == "__metadata__") continue;
        const json& entry = it.value();
        const std::string bad = name_ + " is damaged: the entry for " + it.key();
        if (!entry.is_object()) throw ModelLoadError(bad + " is not an object.");
        auto dtype = entry.find("dtype");
        auto shape = entry.find("shape");
        auto offsets = entry.find("data_offsets");
        if (dtype == entry.end() || !dtype->is_string())
            throw ModelLoadError(bad + " has no data type.");
        if (shape == entry.end() || !shape->is_array())
            throw ModelLoadError(bad + " has no shape.");
        if (offsets == entry.end() || !offsets->is_array() || offsets->size() != 2
            || !(*offsets)[0].is_number_unsigned() || !(*offsets)[1].is_number_unsigned())
            throw ModelLoadError(bad + " has no valid data offsets.");

        TensorView view;
        view.name = it.key();
        view.file = name_;
        view.typeName = dtype->get<std::string>();
        view.type = parseType(view.typeName);
        uint64_t count = 1;
        for (const json& d : *shape) {
            if (!d.is_number_unsigned()) throw ModelLoadError(bad + " has an invalid shape.");
            const uint64_t dim = d.get<uint64_t>();
            // The element count must fit the signed count the rest of the runtime uses.
            if (dim > uint64_t(INT64_MAX) || mulOverflows(count, dim, count) || count > uint64_t(INT64_MAX))
                throw ModelLoadError(bad + " has an invalid shape.");
            view.shape.push_back(int64_t(dim));
        }
        const uint64_t begin = (*offsets)[0].get<uint64_t>();
        const uint64_t end = (*offsets)[1].get<uint64_t>();
        if (begin > end) throw ModelLoadError(bad + " has data offsets out of order.");
        if (end > dataSize)
            throw ModelLoadError(name_ + " is truncated: the tensor " + it.key()
                                 + " ends past the end of the file.");
        // No weight the runtime reads is empty, and an empty view has nothing to convert.
        if (begin == end)
            throw ModelLoadError(bad + " has no data.");
        if (const size_t elemSize = dataTypeSize(view.type)) {
            uint64_t expected = 0;
            if (mulOverflows(count, elemSize, expected) || expected != end - begin)
                throw ModelLoadError(bad + " has " + std::to_string(end - begin)
                                     + " bytes of data, which does not match its shape "
                                     + view.shapeText() + " and type " + view.typeName + ".");
        }
        view.data = dataStart + begin;
        view.bytes = size_t(end - begin);
        tensors_.emplace(view.name, std::move(view));
    }
}

TensorStore TensorStore::openFolder(const std::string& folder)
{
    TensorStore store;
    const fs::path dir(folder);
    const fs::path indexPath = dir / "model.safetensors.index.json";
    std::error_code ec;
    std::map<std::string, std::string> wanted; // tensor -> file, from the index
    std::vector<std::string> files;
    if (fs::exists(indexPath, ec)) {
        std::ifstream in(indexPath);
        json index = json::parse(in, nullptr, false);
        if (index.is_discarded() || !index.is_object() || !index.contains("weight_map")
            || !index["weight_map"].is_object())
            throw ModelLoadError("model.safetensors.index.json is damaged: it has no weight map.");
        std::set<std::string> names;
        for (auto it = index["weight_map"].begin(); it != index["weight_map"].end(); ++it) {
            if (!it.value().is_string())
                throw ModelLoadError("model.safetensors.index.json is damaged: the entry for "
                                     + it.key() + " is not a file name.");
            const std::string file = it.value().get<std::string>();
            // Shards live in the model folder itself: a name may not lead anywhere else.
            if (file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos
                || file == "." || file == "..")
                throw ModelLoadError("model.safetensors.index.json names the file \"" + file
                                     + "\", which is not a file of the model folder.");
            wanted[it.key()] = file;
            names.insert(file);
        }
        files.assign(names.begin(), names.end());
    } else {
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            if (entry.path().extension() == ".safetensors") files.push_back(entry.path().filename().string());
        }
        if (ec) throw ModelLoadError("Can't read the model folder " + folder + ": " + ec.message() + ".");
        std::sort(files.begin(), files.end());
    }
    if (files.empty()) throw ModelLoadError("The model folder has no weights (no .safetensors file).");

    for (const std::string& name : files) {
        if (!fs::exists(dir / name, ec))
            throw ModelLoadError("The weights file " + name + " is missing.");
        store.files_.push_back(SafeTensorsFile::open((dir / name).string()));
    }
    for (const auto& file : store.files_) {
        for (const auto& [name, view] : file->tensors()) {
            if (!wanted.empty()) {
                auto w = wanted.find(name);
                if (w == wanted.end() || w->second != file->name()) continue; // the index decides
            }
            if (!store.index_.emplace(name, &view).second)
                throw ModelLoadError("The tensor " + name + " appears in more than one weights file.");
        }
    }
    for (const auto& [tensor, file] : wanted) {
        if (!store.index_.count(tensor))
            throw ModelLoadError("The tensor " + tensor + " is listed for " + file + " but is not in it.");
    }
    return store;
}

const TensorView* TensorStore::find(const std::string& name) const
{
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

const TensorView& TensorStore::get(const std::string& name) const
{
    if (const TensorView* v = find(name)) return *v;
    throw ModelLoadError("The weights have no tensor " + name + ".");
}

} // namespace moxly::rt
