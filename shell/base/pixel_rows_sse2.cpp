// The SSE2 forms of the rows (every x86-64 CPU has SSE2).
#if defined(__x86_64__)
#include "base/pixel_rows_simd.h"

namespace pixel_rows {
extern const VectorRows kSse2Rows;
const VectorRows kSse2Rows = kRowsOf<V128>;
}  // namespace pixel_rows
#endif
