#pragma once
// The tables that tools/stored_pages.py generates at build time.

#include "orlu/app/package.hpp"

namespace orlu::app::package_data {

extern const StoredPageTables TABLES;

} // namespace orlu::app::package_data
