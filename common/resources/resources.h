// The resource lookup: files that the programs read at run time (window forms, icons, logos) live below one
// resource root, in one directory per package: "melvorin.common.resources" is melvorin/common/resources.
//
//   get("icons/svg/save.svg")                    // below the shared resources
//   get("melvorin.kavrel", "ui/kavrel.ui")      // below the package melvorin.kavrel
//
// The resource root is found from the running program's own file, so it works in the build tree and in any
// installed prefix alike. No lookup tests whether the file exists.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace melvorin::common::resources {

// The directory of a dotted package name below the resource root. Throws std::filesystem::filesystem_error when
// the running program's own file cannot be found.
std::filesystem::path package_path(std::string_view package);

// The shared resources directory, the package directory of "melvorin.common.resources", worked out at first use.
const std::filesystem::path& _resource_path();

// The path `path` (relative, written with "/") below the shared resources directory.
std::string get_common(std::string_view path);

// The path `path` (relative, written with "/") below the package directory of `package`, worked out anew.
std::string get_local(std::string_view package, std::string_view path);

inline std::string get(std::string_view path) { return get_common(path); }
inline std::string get(std::string_view package, std::string_view path) { return get_local(package, path); }

}  // namespace melvorin::common::resources
