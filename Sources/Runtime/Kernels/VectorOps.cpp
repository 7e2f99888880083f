#include "Runtime/Kernels/VectorOps.h"

#include "Runtime/Kernels/KernelTable.h"

namespace moxly::rt {

float dotProduct(const float* a, const float* b, int64_t n)
{
    return kern::activeTable().dotProduct(a, b, n);
}

void addScaled(float* y, const float* x, float a, int64_t n)
{
    kern::activeTable().addScaled(y, x, a, n);
}

} // namespace moxly::rt
