// Joining the built-in scripts from their files (see script_joiner.h).

#include "runtime/scripts/script_joiner.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace vorel {

namespace {

// A carriage return counts as blank here, so a module list with CRLF line ends gives the same
// names as one with plain newlines.
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool isRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool readText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A listed name stays inside the search folders and inside the quotes of
// the wrapper.
bool isSafeName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  // Only a whole ".." path component is refused: "../a.js", "lib/../a.js" and "lib/.." fail, while
  // a name such as "a..b.js" passes.
  if (name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
      (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0)) {
    return false;
  }
  // wrapScriptModule puts the name between single quotes without escaping it, so a quote,
  // backslash or newline would end or change that string literal.
  return name.find_first_of("'\"\\\n") == std::string::npos;
}

}  // namespace

std::string wrapScriptModule(const std::string& name, const std::string& body) {
  // The length test leaves a file named just ".js" with its name, since stripping it would give an
  // empty module name. "lib/a.js" becomes 'lib/a'.
  const bool hasExtension = name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0;
  const std::string module = hasExtension ? name.substr(0, name.size() - 3) : name;
  // The newline before the closing brace keeps a body that ends in a // comment from swallowing
  // it.
  return "__vorelDefine('" + module + "', function (module, exports, require) {\n" + body + "\n});\n";
}

bool joinScriptModules(const std::string& manifestPath, const std::vector<std::string>& searchDirs,
                       JoinedScript* out) {
  if (!out) return false;
  *out = JoinedScript();
  // Drops the text joined so far, so a caller cannot use half a script; the list of files read up
  // to then stays.
  auto fail = [out](const std::string& message) {
    out->text.clear();
    out->error = message;
    return false;
  };

  std::string manifest;
  if (!readText(manifestPath, &manifest)) return fail("cannot read the module list " + manifestPath);
  out->files.push_back(manifestPath);

  std::istringstream lines(manifest);
  std::string line;
  int joined = 0;
  while (std::getline(lines, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    const bool verbatim = line[0] == '!';
    const std::string name = verbatim ? trimmed(line.substr(1)) : line;
    if (!isSafeName(name)) return fail("unusable file name '" + name + "' in " + manifestPath);

    std::string path;
    for (const auto& dir : searchDirs) {
      const std::string candidate = dir + "/" + name;
      if (isRegularFile(candidate)) {
        path = candidate;
        break;
      }
    }
    if (path.empty()) return fail("missing module file " + name + " listed in " + manifestPath);

    std::string text;
    if (!readText(path, &text)) return fail("cannot read " + path);
    out->files.push_back(path);
    out->text += verbatim ? text + "\n" : wrapScriptModule(name, text);
    ++joined;
  }
  // A list holding only blank lines and # lines ends here as an error instead of giving an empty
  // script.
  if (joined == 0) return fail("no module files in " + manifestPath);
  return true;
}

}  // namespace vorel
