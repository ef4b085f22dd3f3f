/*
 * A function-local static, made on the first call and shared by every caller after it.
 */
#include "transport/MainThread.h"

namespace qb {

IMainThread& DirectMainThreadInstance() {
    static DirectMainThread instance;
    return instance;
}

}  // namespace qb
