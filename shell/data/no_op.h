// The data layer's do-nothing operation, for an interface slot that has nothing to do.
#pragma once

inline void NoOp() {}
