// quillbay-store: creates a new, empty store from the schema.
//   quillbay-store create PATH [USER PASSWORD]
#include <cstdio>
#include <cstring>
#include <exception>

#include "db/DbError.h"
#include "store/Store.h"

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "create") != 0) {
        std::fprintf(stderr, "usage: quillbay-store create PATH [USER PASSWORD]\n");
        return 2;
    }
    qb::db::ConnectionParams params;
    params.database = argv[2];
    params.user = argc > 3 ? argv[3] : "sysdba";
    params.password = argc > 4 ? argv[4] : "plumtree7";
    try {
        qb::store::CreateStore(params);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillbay-store: %s\n", e.what());
        return 1;
    }
    std::printf("created %s\n", params.database.c_str());
    return 0;
}
