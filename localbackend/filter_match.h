#pragma once

#include "localbackend/catalog.h"
#include "localbackend/query.h"
#include "localbackend/row.h"

#include <optional>

namespace vormeld::localbackend {

// Whether `record` of `table` passes `filter`, decided in C++ with the same
// result SQLite gives for the compiled filter: values compared in their
// storage form, NULL making a comparison unknown, and NOT, AND and OR over
// unknown as SQL has them. Covers eq, neq, in, is and isdistinct, whose result
// needs no collation or SQL function; std::nullopt for a filter with any other
// operator (or anything unexpected), which the caller then asks SQLite.
std::optional<bool> matchInMemory(const Filter &filter, const TableInfo &table, const Row &record);

} // namespace vormeld::localbackend
