// Reading back the SVG text that the charts write: start tags and their attributes, found by plain search (std::regex
// trips GCC 12's uninitialised-use warning in the sanitizer builds).
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace kavrel {

// An attribute's value in one element's text, or "" when it has none.
inline std::string attribute(const std::string& element, const std::string& name) {
  const std::string key = name + "=\"";
  for (std::size_t at = element.find(key); at != std::string::npos; at = element.find(key, at + 1)) {
    if (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1]))) continue;
    const std::size_t begin = at + key.size();
    const std::size_t end = element.find('"', begin);
    return end == std::string::npos ? "" : element.substr(begin, end - begin);
  }
  return "";
}

// The start tags `<tag class="cls" …>` of an SVG text, as they are written.
inline std::vector<std::string> elements(const std::string& svg, const std::string& tag, const std::string& cls) {
  std::vector<std::string> found;
  const std::string start = "<" + tag + " class=\"" + cls + "\"";
  for (std::size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
    const std::size_t end = svg.find('>', at + start.size());
    if (end == std::string::npos) break;
    found.push_back(svg.substr(at, end + 1 - at));
  }
  return found;
}

}  // namespace kavrel
