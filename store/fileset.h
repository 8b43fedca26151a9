#pragma once
// The company's data file set: one DATAFILE per file of the set.

#include <cstdint>

namespace vantor::store {

struct FileSet {
    // Filled in by the data store.
};

}  // namespace vantor::store
