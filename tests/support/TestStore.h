#pragma once
// A fresh store made from the schema for each test, in the test root's stores/ folder.

#include <gtest/gtest.h>

#include <string>

#include "db/Connection.h"
#include "db/Transaction.h"

namespace qb::test {

// $QB_TEST_ROOT, by default the build's testroot/ folder; created on demand. Choosing
// it also sets QB_TEST_ROOT, QB_SOURCE_DIR, QB_CORPUS_DIR and QB_BINARY_DIR in this
// process's environment (values already there are kept).
std::string TestRoot();
// A new empty folder under the test root.
std::string NewTempFolder(const std::string& prefix);
// Connection parameters for a new store file (not created yet) under the test root.
db::ConnectionParams NewStoreParams();

// A new store at params.database, copied from one made from the schema once per process
// (making a store runs the whole schema, which takes seconds).
void CreateStoreCopy(const db::ConnectionParams& params);

// Creates a new store and connects to it; the store's folder goes when the test ends.
class StoreTest : public ::testing::Test {
protected:
    ~StoreTest() override;
    void SetUp() override;
    db::ConnectionParams params;
    db::Connection db;
};

}  // namespace qb::test
