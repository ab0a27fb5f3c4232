/*
 * Rebuilds shader text so that late #extension lines come before the code. The first pass
 * classifies each line while carrying comment state and conditional depth from one line to the
 * next, noting the first code line and the lines to move. The second pass writes the lines out
 * again, placing the moved ones, in their original order, ahead of that code line. The line views
 * keep their newlines, so unmoved text is copied exactly.
 */
#include "runtime/render/webgl/shader_extension_directives.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace vorel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The words of a directive line after its '#': its name and the last word
// (an #extension's behaviour).
struct Directive {
  std::string_view name;
  std::string_view behaviour;
};

// For "#extension GL_OES_standard_derivatives : enable" this gives "extension" and "enable";
// without a colon, behaviour stays empty.
Directive directiveOf(std::string_view line, size_t hash) {
  Directive d;
  size_t i = hash + 1;
  while (i < line.size() && isBlank(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
  d.name = line.substr(start, i - start);
  const size_t colon = line.find(':', i);
  if (colon != std::string_view::npos) {
    size_t b = colon + 1;
    while (b < line.size() && isBlank(line[b])) ++b;
    size_t e = b;
    while (e < line.size() && std::isalpha(static_cast<unsigned char>(line[e]))) ++e;
    d.behaviour = line.substr(b, e - b);
  }
  return d;
}

}  // namespace

std::string hoistExtensionDirectives(std::string_view source) {
  // Lines as [begin, end) with their newline.
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < source.size();) {
    size_t end = source.find('\n', at);
    end = end == std::string_view::npos ? source.size() : end + 1;
    lines.push_back(source.substr(at, end - at));
    at = end;
  }
  bool inComment = false;  // within /* */
  int conditionals = 0;
  // lines.size() means no code seen yet, which also makes the firstCode < n test below fail for
  // directives that are already early enough.
  size_t firstCode = lines.size();
  std::vector<bool> moved(lines.size(), false);
  bool anyMoved = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    // What the line holds outside comments: a directive (its '#' first),
    // code, or nothing.
    bool code = false;
    bool directive = false;
    size_t hash = 0;
    bool first = true;  // nothing significant before on this line
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (inComment) {
        if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
          inComment = false;
          ++i;
        }
        continue;
      }
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
        inComment = true;
        ++i;
        continue;
      }
      // Blanks and comments leave first set, so a '#' after them still starts a directive.
      if (isBlank(c) || c == '\n') continue;
      if (first && c == '#') {
        directive = true;
        hash = i;
        // The rest is the directive's; a comment opened in it still counts.
        for (size_t k = i + 1; k < line.size(); ++k) {
          if (line[k] == '/' && k + 1 < line.size() && line[k + 1] == '/') break;
          if (line[k] == '/' && k + 1 < line.size() && line[k + 1] == '*') {
            const size_t close = line.find("*/", k + 2);
            if (close == std::string_view::npos) {
              inComment = true;
              break;
            }
            // Lands on the closing '/', which the loop's increment then passes.
            k = close + 1;
          }
        }
        break;
      }
      first = false;
      code = true;
    }
    // A directive never counts as code, so an #extension that follows only #version or #define
    // lines is left in place.
    if (directive) {
      const Directive d = directiveOf(line, hash);
      if (d.name == "if" || d.name == "ifdef" || d.name == "ifndef") {
        ++conditionals;
      } else if (d.name == "endif" && conditionals > 0) {
        // An unmatched #endif is ignored, keeping the depth from going negative.
        --conditionals;
      } else if (d.name == "extension" && firstCode < n && !(conditionals > 0 && d.behaviour == "require")) {
        moved[n] = anyMoved = true;
      }
    } else if (code && firstCode == lines.size()) {
      firstCode = n;
    }
  }
  if (!anyMoved) return std::string(source);
  std::string out;
  out.reserve(source.size() + 16);
  for (size_t n = 0; n < lines.size(); ++n) {
    // A moved line implies that firstCode is a real index, so this matches exactly once and the
    // inner scan keeps the work linear.
    if (n == firstCode) {
      for (size_t m = n + 1; m < lines.size(); ++m) {
        if (!moved[m]) continue;
        out += lines[m];
        // Only the text's last line can lack a newline; without one added, the code would join the
        // directive.
        if (lines[m].empty() || lines[m].back() != '\n') out += '\n';
      }
    }
    if (!moved[n]) out += lines[n];
  }
  return out;
}

}  // namespace vorel
