/*
 * Raises std::logic_error with the name of the provider that nobody had set.
 */
#include "data/core_providers.h"

#include <stdexcept>
#include <string>

namespace vormeld::detail {

void throwCoreObjectMissing(const char *providerName)
{
    throw std::logic_error(std::string(providerName) + " was not set at the container's root");
}

} // namespace vormeld::detail
