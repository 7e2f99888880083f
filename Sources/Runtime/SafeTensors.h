#pragma once
// Read-only access to safetensors files: the file is mapped into memory, its JSON header is
// checked (dtypes, shapes, offsets inside the data area, sizes that match the shapes, no tensor
// without data) and each tensor is a view into the mapping. Tensor data may be unaligned: read it
// with memcpy or the helpers below, never through a cast pointer.
#include "Runtime/Kernels/FloatFormats.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace moxly::rt {

enum class DataType { U32, F16, BF16, F32, Other };

const char* dataTypeName(DataType type);
size_t dataTypeSize(DataType type); // 0 for Other

struct TensorView {
    std::string name;
    std::string file;           // the file's name, for messages
    DataType type = DataType::Other;
    std::string typeName;       // as written in the header
    std::vector<int64_t> shape;
    const uint8_t* data = nullptr;
    size_t bytes = 0;

    int64_t elements() const;
    std::string shapeText() const; // "[896, 112]"
    bool isFloat() const { return type == DataType::F16 || type == DataType::BF16 || type == DataType::F32; }
    ScalarType scalarType() const; // for float tensors
    // Every element converted to float (F16, BF16 or F32 only; throws ModelLoadError otherwise).
    std::vector<float> toFloats() const;
    // Hands the tensor's whole pages of the mapped file back to the system once its contents have
    // been copied out. Reading it again later still works: the pages come back from the file.
    void releasePages() const;
};

// One mapped file. Throws ModelLoadError for anything malformed.
class SafeTensorsFile {
public:
    static std::shared_ptr<SafeTensorsFile> open(const std::string& path);
    ~SafeTensorsFile();
    SafeTensorsFile(const SafeTensorsFile&) = delete;
    SafeTensorsFile& operator=(const SafeTensorsFile&) = delete;

    const std::map<std::string, TensorView>& tensors() const { return tensors_; }
    const std::string& name() const { return name_; }
    size_t size() const { return size_; }

private:
    SafeTensorsFile() = default;
    void parse();

    std::string name_;
    const uint8_t* base_ = nullptr;
    size_t size_ = 0;
    std::map<std::string, TensorView> tensors_;
};

// The tensors of a model folder: every *.safetensors file, or the files that
// model.safetensors.index.json names when it exists. Keeps its files mapped.
class TensorStore {
public:
    static TensorStore openFolder(const std::string& folder);

    const TensorView* find(const std::string& name) const;
    const TensorView& get(const std::string& name) const; // throws ModelLoadError when missing
    const std::map<std::string, const TensorView*>& all() const { return index_; }

private:
    std::vector<std::shared_ptr<SafeTensorsFile>> files_;
    std::map<std::string, const TensorView*> index_;
};

} // namespace moxly::rt
