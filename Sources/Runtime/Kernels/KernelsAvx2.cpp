#include "Runtime/Kernels/KernelTable.h"

namespace moxly::rt::kern {

const Table* avx2Table()
{
    return nullptr;
}

const Table* avx512Table()
{
    return nullptr;
}

} // namespace moxly::rt::kern
