/*
 * Maps a column kind to its condition type letter; Other, and any value outside the enum, gets
 * 'x'.
 */
#include "rules/RowSource.h"

namespace qb {

char TypeLetterOf(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Text: return 's';
        case ColumnKind::Integer: return 'i';
        case ColumnKind::Float: return 'c';
        case ColumnKind::DateTime: return 'd';
        case ColumnKind::Other: break;
    }
    return 'x';
}

}  // namespace qb
