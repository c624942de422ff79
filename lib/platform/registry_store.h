// Where the settings store lives on systems without a registry: the file
// that ORX_REGISTRY_FILE names, else the machine-wide default below. Writers
// take a lock file beside it and replace the whole file in one step.
#pragma once

#include <string>

namespace orx::platform {

constexpr const char *kRegistryFileVariable = "ORX_REGISTRY_FILE";
constexpr const char *kDefaultRegistryFile = "/etc/orxio/registry.reg";

std::string RegistryStoreFile();

} // namespace orx::platform
