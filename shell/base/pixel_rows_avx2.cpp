// The AVX2 forms of the rows. This unit alone is built for AVX2 and runs only where the CPU has it.
#if defined(__x86_64__) && defined(__AVX2__)
#include "base/pixel_rows_simd.h"

namespace pixel_rows {
extern const VectorRows kAvx2Rows;
const VectorRows kAvx2Rows = kRowsOf<V256>;
}  // namespace pixel_rows
#endif
