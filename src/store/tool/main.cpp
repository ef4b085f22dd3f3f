// quillbay-store: creates a new, empty store from the schema.
//   quillbay-store create                        the store named in options.ini beside
//                                                the tool, with its login ([Store])
//   quillbay-store create PATH [USER PASSWORD]   any other path (default login sysdba)
// The first form keeps a server's password off the command line, where every user of
// the machine could read it.
#include <cstdio>
#include <cstring>
#include <exception>

#include "db/DbError.h"
#include "shell/AppPaths.h"
#include "shell/StoreSettings.h"
#include "store/Store.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5 || std::strcmp(argv[1], "create") != 0) {
        std::fprintf(stderr, "usage: quillbay-store create [PATH [USER PASSWORD]]\n");
        return 2;
    }
    qb::db::ConnectionParams params;
    try {
        if (argc == 2) {
            params = qb::StoreSettings::Load(qb::ExecutableFolder() + "options.ini").ConnectionParams();
        } else {
            params.database = argv[2];
            params.user = argc > 3 ? argv[3] : "sysdba";
            params.password = argc > 4 ? argv[4] : "plumtree7";
        }
        qb::store::CreateStore(params);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillbay-store: %s\n", e.what());
        return 1;
    }
    std::printf("created %s\n", params.database.c_str());
    return 0;
}
