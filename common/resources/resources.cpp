#include "common/resources/resources.h"

namespace melvorin::common::resources {
namespace {

namespace fs = std::filesystem;

// Programs sit in <root>/bin and resources in <root>/share, both in the build tree and once installed; the build
// passes the path from the one to the other.
const fs::path& resource_root() {
  static const fs::path root =
      (fs::read_symlink("/proc/self/exe").parent_path() / MELVORIN_RESOURCE_ROOT_FROM_PROGRAM).lexically_normal();
  return root;
}

fs::path below(const fs::path& directory, std::string_view path) { return directory / fs::path(path).make_preferred(); }

}  // namespace

fs::path package_path(std::string_view package) {
  fs::path directory = resource_root();
  for (std::string_view rest = package;;) {
    const std::size_t dot = rest.find('.');
    directory /= rest.substr(0, dot);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return directory;
}

const fs::path& _resource_path() {
  static const fs::path directory = package_path("melvorin.common.resources");
  return directory;
}

std::string get_common(std::string_view path) { return below(_resource_path(), path).string(); }

std::string get_local(std::string_view package, std::string_view path) {
  return below(package_path(package), path).string();
}

}  // namespace melvorin::common::resources
