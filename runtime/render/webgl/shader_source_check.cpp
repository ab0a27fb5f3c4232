// The shader text check: a tokenizer, a nesting and size meter over the
// tokens (with macros and user functions), and a count of the uniforms and
// varyings declared at file scope. No recursion anywhere: nesting is kept
// on explicit stacks and the call graph is walked with one.

#include "runtime/render/webgl/shader_source_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace vorel {
namespace {

enum class Kind { Ident, Number, Punct };

struct Token {
  Kind kind;
  std::string_view text;
};

constexpr uint64_t kSaturated = uint64_t(1) << 50;

uint64_t add(uint64_t a, uint64_t b) { return std::min(kSaturated, a + b); }
uint64_t mul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kSaturated / b ? kSaturated : a * b;
}

bool identStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The end of a directive line: the newline not preceded by a backslash.
size_t directiveEnd(std::string_view s, size_t pos) {
  while (pos < s.size() && s[pos] != '\n') {
    if (s[pos] == '\\' && pos + 1 < s.size() && s[pos + 1] == '\n') pos += 2;
    else if (s[pos] == '\\' && pos + 2 < s.size() && s[pos + 1] == '\r' && s[pos + 2] == '\n') pos += 3;
    else ++pos;
  }
  return pos;
}

// Splits `s` into tokens, dropping comments. With `directives`, lines that
// begin with '#' are handed to it whole instead of being tokenized.
template <typename OnDirective>
void tokenize(std::string_view s, std::vector<Token>* out, OnDirective&& directives,
              bool handleDirectives) {
  static constexpr std::string_view kLong[] = {"<<=", ">>=", "++", "--", "<<", ">>", "<=",
                                               ">=",  "==",  "!=", "&&", "||", "^^", "+=",
                                               "-=",  "*=",  "/=", "%=", "&=", "^=", "|="};
  out->reserve(out->size() + s.size() / 4);
  size_t i = 0;
  bool lineStart = true;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    if (c == '#' && lineStart && handleDirectives) {
      size_t end = directiveEnd(s, i);
      directives(s.substr(i + 1, end - i - 1));
      i = end;
      continue;
    }
    lineStart = false;
    size_t start = i;
    if (identStart(c)) {
      while (i < s.size() && identChar(s[i])) ++i;
      out->push_back({Kind::Ident, s.substr(start, i - start)});
    } else if (digit(c) || (c == '.' && i + 1 < s.size() && digit(s[i + 1]))) {
      bool hex = c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X');
      ++i;
      while (i < s.size()) {
        char d = s[i];
        if (identChar(d) || d == '.') {
          ++i;
        } else if (!hex && (d == '+' || d == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E')) {
          ++i;
        } else {
          break;
        }
      }
      out->push_back({Kind::Number, s.substr(start, i - start)});
    } else {
      size_t length = 1;
      // Every operator of two or three characters has one of these second.
      char second = i + 1 < s.size() ? s[i + 1] : 0;
      if (second == '=' || second == '+' || second == '-' || second == '<' || second == '>' ||
          second == '&' || second == '|' || second == '^') {
        for (std::string_view op : kLong) {
          if (s.compare(i, op.size(), op) == 0) {
            length = op.size();
            break;
          }
        }
      }
      i += length;
      out->push_back({Kind::Punct, s.substr(start, length)});
    }
  }
}

void tokenizePlain(std::string_view s, std::vector<Token>* out) {
  tokenize(s, out, [](std::string_view) {}, false);
}

struct Macro {
  uint64_t size = 0;    // tokens once expanded
  int depth = 0;        // nesting its expansion adds
  bool functionLike = false;
  uint64_t argCopies = 1;  // the most times one parameter appears in the body
  int64_t value = -1;      // the body is one whole number
};

using MacroTable = std::unordered_map<std::string_view, Macro>;

// A #define or #undef where it stands among the code's tokens, for the
// expansion the integer constants are folded over.
struct MacroChange {
  size_t at = 0;  // the index of the first code token after it
  std::string_view name;
  bool defined = false;
  bool functionLike = false;
  std::vector<std::string_view> params;
  std::vector<Token> body;
};

struct Function {
  std::string_view name;
  uint64_t own = 0;
  std::vector<std::pair<std::string_view, uint64_t>> calls;  // name, copies
};

// Measures the nesting depth and expanded size of a token stream, and
// (for shader code) the user functions it defines and the calls each makes.
class Meter {
 public:
  explicit Meter(const MacroTable& macros) : macros_(macros) { levels_.push_back(Level{}); }

  // A macro's parameters, measured in its body: each one's copies in the
  // expansion, through the function-like macros the body calls (a body
  // A(A(x)) copies x as often as A copies it, squared).
  void watch(const std::vector<std::string_view>& params) {
    params_ = params;
    paramCopies.assign(params.size(), 0);
  }

  void feed(const std::vector<Token>& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      const Token* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
      bool callFollows = next && next->text == "(";
      std::string_view previous = i > 0 ? tokens[i - 1].text : std::string_view();
      Level& top = levels_.back();
      if (t.kind == Kind::Ident) {
        // A parameter hides a macro of the same name.
        auto param = std::find(params_.begin(), params_.end(), t.text);
        if (param != params_.end()) {
          uint64_t& copies = paramCopies[size_t(param - params_.begin())];
          copies = add(copies, top.copies);
          count(1);
          continue;
        }
        auto macro = macros_.find(t.text);
        if (macro != macros_.end()) {
          count(macro->second.size);
          top.segChild = std::max(top.segChild, macro->second.depth);
          if (macro->second.functionLike && callFollows) pendingMacro_ = &macro->second;
          continue;
        }
        count(1);
        if (callFollows) {
          if (levels_.size() == 1 && current_ < 0) candidate_ = t.text;
          else if (current_ >= 0) functions[size_t(current_)].calls.push_back({t.text, top.copies});
        }
        continue;
      }
      count(1);
      if (t.kind == Kind::Number) continue;
      char c = t.text.size() == 1 ? t.text[0] : 0;
      if (c == '(' || c == '[' || c == '{') {
        if (c == '{' && levels_.size() == 1 && current_ < 0 && previous == ")" &&
            !candidate_.empty()) {
          functions.push_back(Function{candidate_, 0, {}});
          current_ = int(functions.size() - 1);
        }
        Level level;
        level.close = c == '(' ? ')' : c == '[' ? ']' : '}';
        level.copies = top.copies;
        if (c == '(' && pendingMacro_) {
          level.copies = mul(top.copies, pendingMacro_->argCopies);
          level.extra = pendingMacro_->depth;
        }
        pendingMacro_ = nullptr;
        levels_.push_back(level);
      } else if ((c == ')' || c == ']' || c == '}') && levels_.size() > 1 &&
                 levels_.back().close == c) {
        closeLevel();
        if (levels_.size() == 1 && c == '}') {
          current_ = -1;
          candidate_ = {};
        }
      } else if (c == ',' || c == ';') {
        endSegment(levels_.back());
        if (levels_.size() == 1) candidate_ = {};
      } else if (c != ')' && c != ']' && c != '}') {
        ++top.segOps;
      }
    }
  }

  // Closes what is still open and gives the deepest nesting seen.
  int finish() {
    while (levels_.size() > 1) closeLevel();
    endSegment(levels_.back());
    return levels_.back().best;
  }

  uint64_t outsideTokens = 0;
  std::vector<Function> functions;
  std::vector<uint64_t> paramCopies;  // in the order watch() was given

 private:
  struct Level {
    char close = 0;
    int segOps = 0;    // operators of the current comma- or semicolon-separated part
    int segChild = 0;  // its deepest nested part
    int best = 0;
    int extra = 0;     // nesting a macro's body adds around its arguments
    uint64_t copies = 1;
  };

  void count(uint64_t n) {
    uint64_t copies = levels_.back().copies;
    if (current_ >= 0) {
      Function& f = functions[size_t(current_)];
      f.own = add(f.own, mul(n, copies));
    } else {
      outsideTokens = add(outsideTokens, mul(n, copies));
    }
  }

  static void endSegment(Level& level) {
    level.best = std::max(level.best, level.segOps + level.segChild);
    level.segOps = 0;
    level.segChild = 0;
  }

  void closeLevel() {
    Level& level = levels_.back();
    endSegment(level);
    int depth = level.best + 1 + level.extra;
    levels_.pop_back();
    levels_.back().segChild = std::max(levels_.back().segChild, depth);
  }

  const MacroTable& macros_;
  std::vector<std::string_view> params_;
  std::vector<Level> levels_;
  const Macro* pendingMacro_ = nullptr;
  std::string_view candidate_;
  int current_ = -1;
};

// `#define NAME body`, `#define NAME(a, b) body`, `#undef NAME`. A body
// with '#' or '##' sets `numberSign`: GLSL ES 1.00 has neither operator,
// and a pasted name followed by '(' is a macro call no count here sees
// (a few pasted calls expand to gigabytes in the driver).
void readDirective(std::string_view line, size_t at, MacroTable* macros,
                   std::vector<MacroChange>* changes, bool* numberSign) {
  std::vector<Token> tokens;
  tokenizePlain(line, &tokens);
  if (tokens.size() < 2 || tokens[1].kind != Kind::Ident) return;
  std::string_view name = tokens[1].text;
  if (tokens[0].text == "undef") {
    macros->erase(name);
    changes->push_back(MacroChange{at, name, false, false, {}, {}});
    return;
  }
  if (tokens[0].text != "define") return;
  Macro macro;
  size_t bodyStart = 2;
  std::vector<std::string_view> params;
  // Function-like only when '(' touches the name.
  const char* afterName = name.data() + name.size();
  if (afterName < line.data() + line.size() && *afterName == '(') {
    macro.functionLike = true;
    size_t i = 3;
    while (i < tokens.size() && tokens[i].text != ")") {
      if (tokens[i].kind == Kind::Ident) params.push_back(tokens[i].text);
      ++i;
    }
    bodyStart = std::min(tokens.size(), i + 1);
  }
  std::vector<Token> body(tokens.begin() + long(bodyStart), tokens.end());
  if (std::any_of(body.begin(), body.end(), [](const Token& t) { return t.text == "#"; })) {
    *numberSign = true;
  }
  if (!macro.functionLike && body.size() == 1 && body[0].kind == Kind::Number) {
    macro.value = std::strtoll(std::string(body[0].text).c_str(), nullptr, 0);
  }
  // The body is measured without the macro itself: a name does not expand
  // inside its own expansion.
  macros->erase(name);
  Meter meter(*macros);
  meter.watch(params);
  meter.feed(body);
  macro.depth = meter.finish();
  macro.size = meter.outsideTokens;
  for (uint64_t copies : meter.paramCopies) macro.argCopies = std::max(macro.argCopies, copies);
  (*macros)[name] = macro;
  changes->push_back(MacroChange{at, name, true, macro.functionLike, std::move(params), std::move(body)});
}

// ---- uniforms and varyings --------------------------------------------------

// Vectors by width: rows that a declaration needs depend on how its parts
// pack four components to a row.
struct Counts {
  uint64_t n4 = 0, n3 = 0, n2 = 0, n1 = 0;
  void addScaled(const Counts& o, uint64_t times) {
    n4 = add(n4, mul(o.n4, times));
    n3 = add(n3, mul(o.n3, times));
    n2 = add(n2, mul(o.n2, times));
    n1 = add(n1, mul(o.n1, times));
  }
  // Full rows, then a row per vec3 (its fourth column takes a scalar),
  // vec2s two to a row (a lone one leaves two scalar columns), then the
  // remaining scalars four to a row.
  uint64_t rows() const {
    uint64_t scalarRoom = add(n3, (n2 % 2) * 2);
    uint64_t scalars = n1 > scalarRoom ? n1 - scalarRoom : 0;
    return add(add(add(n4, n3), (n2 + 1) / 2), (scalars + 3) / 4);
  }
};

bool builtinType(std::string_view type, Counts* counts) {
  static const std::unordered_map<std::string_view, Counts> kTypes = {
      {"float", {0, 0, 0, 1}}, {"int", {0, 0, 0, 1}},   {"bool", {0, 0, 0, 1}},
      {"vec2", {0, 0, 1, 0}},  {"ivec2", {0, 0, 1, 0}}, {"bvec2", {0, 0, 1, 0}},
      {"vec3", {0, 1, 0, 0}},  {"ivec3", {0, 1, 0, 0}}, {"bvec3", {0, 1, 0, 0}},
      {"vec4", {1, 0, 0, 0}},  {"ivec4", {1, 0, 0, 0}}, {"bvec4", {1, 0, 0, 0}},
      {"mat2", {0, 0, 2, 0}},  {"mat3", {0, 3, 0, 0}},  {"mat4", {4, 0, 0, 0}},
      {"sampler2D", {}},       {"samplerCube", {}},     {"samplerExternalOES", {}},
  };
  auto found = kTypes.find(type);
  if (found == kTypes.end()) return false;
  *counts = found->second;
  return true;
}

bool qualifier(std::string_view word) {
  return word == "invariant" || word == "const" || word == "attribute" || word == "uniform" ||
         word == "varying" || word == "highp" || word == "mediump" || word == "lowp";
}

class Declarations {
 public:
  explicit Declarations(const MacroTable& macros) : macros_(macros) {}

  // Reads the statements at file scope; function bodies are skipped.
  void read(const std::vector<Token>& tokens) {
    std::vector<Token> statement;
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (depth == 0 && t.text == "{" && !statement.empty() && statement.back().text == ")") {
        // A function body: skip to its end.
        int body = 0;
        for (; i < tokens.size(); ++i) {
          if (tokens[i].text == "{") ++body;
          if (tokens[i].text == "}" && --body == 0) break;
        }
        statement.clear();
        continue;
      }
      if (t.text == "{" || t.text == "(" || t.text == "[") ++depth;
      if ((t.text == "}" || t.text == ")" || t.text == "]") && depth > 0) --depth;
      if (depth == 0 && t.text == ";") {
        readStatement(statement);
        statement.clear();
        continue;
      }
      statement.push_back(t);
    }
  }

  Counts uniforms, varyings;

 private:
  void readStatement(const std::vector<Token>& s) {
    size_t i = 0;
    bool uniform = false, varying = false, constant = false;
    while (i < s.size() && s[i].kind == Kind::Ident && qualifier(s[i].text)) {
      uniform |= s[i].text == "uniform";
      varying |= s[i].text == "varying";
      constant |= s[i].text == "const";
      ++i;
    }
    if (i >= s.size() || s[i].text == "precision") return;
    Counts type;
    std::string_view typeName = s[i].text;
    if (typeName == "struct") {
      ++i;
      std::string_view structName;
      if (i < s.size() && s[i].kind == Kind::Ident) structName = s[i++].text;
      if (i >= s.size() || s[i].text != "{") return;
      size_t end = i + 1;
      int depth = 1;
      for (; end < s.size(); ++end) {
        if (s[end].text == "{") ++depth;
        if (s[end].text == "}" && --depth == 0) break;
      }
      type = structMembers(s, i + 1, end);
      if (!structName.empty()) structs_[structName] = type;
      i = end + 1;
    } else {
      if (!typeFor(typeName, &type)) type = Counts{1, 0, 0, 0};
      ++i;
    }
    // Declarators: name [ '[' size ']' ] [ '=' initializer ], ...
    while (i < s.size()) {
      if (s[i].kind != Kind::Ident) {
        ++i;
        continue;
      }
      std::string_view name = s[i++].text;
      uint64_t elements = 1;
      if (i < s.size() && s[i].text == "[") elements = arraySize(s, &i);
      if (i < s.size() && s[i].text == "=") {
        size_t start = ++i;
        int depth = 0;
        while (i < s.size() && !(depth == 0 && s[i].text == ",")) {
          if (s[i].text == "(") ++depth;
          if (s[i].text == ")") --depth;
          ++i;
        }
        if (constant && i - start == 1 && s[start].kind == Kind::Number) {
          constants_[name] = std::strtoll(std::string(s[start].text).c_str(), nullptr, 0);
        }
      }
      if (uniform) uniforms.addScaled(type, elements);
      if (varying) varyings.addScaled(type, elements);
      if (i < s.size() && s[i].text == ",") ++i;
    }
  }

  bool typeFor(std::string_view name, Counts* counts) const {
    if (builtinType(name, counts)) return true;
    auto found = structs_.find(name);
    if (found == structs_.end()) return false;
    *counts = found->second;
    return true;
  }

  // Members between the braces of a struct: `type a, b[2];` each.
  Counts structMembers(const std::vector<Token>& s, size_t begin, size_t end) {
    Counts total;
    size_t i = begin;
    while (i < end) {
      while (i < end && s[i].kind == Kind::Ident && qualifier(s[i].text)) ++i;
      if (i >= end) break;
      Counts type;
      if (!typeFor(s[i].text, &type)) type = Counts{1, 0, 0, 0};
      ++i;
      while (i < end && s[i].text != ";") {
        if (s[i].kind == Kind::Ident) {
          ++i;
          uint64_t elements = 1;
          if (i < end && s[i].text == "[") elements = arraySize(s, &i);
          total.addScaled(type, elements);
        } else {
          ++i;
        }
      }
      ++i;
    }
    return total;
  }

  // `[ expression ]` of whole numbers, macros and constants with + - * /;
  // 1 when it cannot be read (the driver judges it). *i moves past ']'.
  uint64_t arraySize(const std::vector<Token>& s, size_t* i) {
    constexpr int64_t kLarge = int64_t(1) << 30;
    size_t j = *i + 1;
    int64_t sum = 0, term = 1;
    char sumOp = '+', termOp = '*';
    bool readable = true, expectValue = true;
    for (; j < s.size() && s[j].text != "]"; ++j) {
      const Token& t = s[j];
      if (!expectValue && (t.text == "*" || t.text == "/")) {
        termOp = t.text[0];
        expectValue = true;
        continue;
      }
      if (!expectValue && (t.text == "+" || t.text == "-")) {
        sum = sumOp == '+' ? sum + term : sum - term;
        sum = std::clamp(sum, -kLarge - 1, kLarge + 1);
        sumOp = t.text[0];
        termOp = '*';
        term = 1;
        expectValue = true;
        continue;
      }
      int64_t value = -1;
      if (expectValue && t.kind == Kind::Number) {
        value = std::strtoll(std::string(t.text).c_str(), nullptr, 0);
      } else if (expectValue && t.kind == Kind::Ident) {
        auto macro = macros_.find(t.text);
        auto constant = constants_.find(t.text);
        if (macro != macros_.end()) value = macro->second.value;
        else if (constant != constants_.end()) value = constant->second;
      }
      if (value < 0 || value > kLarge) {
        readable = false;
        continue;
      }
      term = termOp == '*' ? term * value : (value ? term / value : 0);
      if (term > kLarge || sum > kLarge) {
        // Unreadable from here on; keep the numbers small so that further
        // factors cannot overflow.
        readable = false;
        term = std::min(term, kLarge + 1);
        sum = std::clamp(sum, -kLarge - 1, kLarge + 1);
      }
      expectValue = false;
    }
    sum = sumOp == '+' ? sum + term : sum - term;
    *i = j < s.size() ? j + 1 : j;
    return readable && sum > 0 ? uint64_t(sum) : 1;
  }

  const MacroTable& macros_;
  std::unordered_map<std::string_view, Counts> structs_;
  std::unordered_map<std::string_view, int64_t> constants_;
};

// ---- calls ------------------------------------------------------------------

struct CallGraph {
  int depth = 0;
  uint64_t expanded = 0;
};

// Depth of the call graph and the code size once every call is inlined,
// summed over the functions. Overloads of one name count as one function;
// a call back into a function still being walked (recursion, which the
// driver refuses) is not followed.
CallGraph walkCalls(const std::vector<Function>& functions) {
  std::unordered_map<std::string_view, size_t> ids;
  struct Node {
    uint64_t own = 0;
    std::vector<std::pair<size_t, uint64_t>> callees;
    int depth = 0;
    uint64_t inlined = 0;
    int state = 0;  // 0 new, 1 being walked, 2 done
  };
  std::vector<Node> nodes;
  for (const Function& f : functions) {
    if (ids.emplace(f.name, nodes.size()).second) nodes.emplace_back();
    Node& node = nodes[ids[f.name]];
    node.own = add(node.own, f.own);
  }
  for (const Function& f : functions) {
    Node& node = nodes[ids[f.name]];
    for (const auto& [callee, copies] : f.calls) {
      auto found = ids.find(callee);
      if (found != ids.end()) node.callees.push_back({found->second, copies});
    }
  }
  CallGraph result;
  std::vector<std::pair<size_t, size_t>> stack;  // node, next callee
  for (size_t root = 0; root < nodes.size(); ++root) {
    if (nodes[root].state) continue;
    nodes[root].state = 1;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto& [id, next] = stack.back();
      Node& node = nodes[id];
      if (next < node.callees.size()) {
        size_t callee = node.callees[next++].first;
        if (nodes[callee].state == 0) {
          nodes[callee].state = 1;
          stack.push_back({callee, 0});
        }
        continue;
      }
      node.inlined = node.own;
      for (const auto& [callee, copies] : node.callees) {
        if (nodes[callee].state != 2) continue;
        node.depth = std::max(node.depth, nodes[callee].depth + 1);
        node.inlined = add(node.inlined, mul(copies, nodes[callee].inlined));
      }
      node.state = 2;
      result.depth = std::max(result.depth, node.depth);
      result.expanded = add(result.expanded, node.inlined);
      stack.pop_back();
    }
  }
  return result;
}

// ---- integer constants --------------------------------------------------------

// The code with its macros expanded as the preprocessor would (each change
// taking effect where it stands, a macro not expanding inside its own
// expansion), cut off at `limit` tokens. Frames of the expansion are kept
// on an explicit stack.
std::vector<Token> expandMacros(const std::vector<Token>& tokens,
                                const std::vector<MacroChange>& changes, size_t limit) {
  struct Frame {
    std::vector<Token> tokens;
    size_t pos = 0;
    std::string_view macro;  // empty for the code itself
  };
  std::unordered_map<std::string_view, const MacroChange*> defined;
  std::vector<Token> out;
  size_t nextChange = 0, codePos = 0;
  std::vector<Frame> frames;
  auto active = [&](std::string_view name) {
    return std::any_of(frames.begin(), frames.end(), [&](const Frame& f) { return f.macro == name; });
  };
  // The next token and whether another follows it, from the innermost
  // frame that still has one (the code itself last).
  auto peek = [&](size_t ahead) -> const Token* {
    for (size_t f = frames.size(); f-- > 0;) {
      const Frame& frame = frames[f];
      if (frame.pos + ahead < frame.tokens.size()) return &frame.tokens[frame.pos + ahead];
      ahead -= frame.tokens.size() - frame.pos;
    }
    return codePos + ahead < tokens.size() ? &tokens[codePos + ahead] : nullptr;
  };
  auto advance = [&]() {
    while (!frames.empty() && frames.back().pos >= frames.back().tokens.size()) frames.pop_back();
    if (!frames.empty()) {
      ++frames.back().pos;
    } else {
      ++codePos;
    }
    while (!frames.empty() && frames.back().pos >= frames.back().tokens.size()) frames.pop_back();
  };
  while (out.size() < limit) {
    while (!frames.empty() && frames.back().pos >= frames.back().tokens.size()) frames.pop_back();
    if (frames.empty()) {
      while (nextChange < changes.size() && changes[nextChange].at <= codePos) {
        const MacroChange& change = changes[nextChange++];
        if (change.defined) defined[change.name] = &change;
        else defined.erase(change.name);
      }
    }
    const Token* t = peek(0);
    if (!t) break;
    auto found = t->kind == Kind::Ident ? defined.find(t->text) : defined.end();
    if (found == defined.end() || active(t->text)) {
      out.push_back(*t);
      advance();
      continue;
    }
    const MacroChange& macro = *found->second;
    if (!macro.functionLike) {
      advance();
      frames.push_back(Frame{macro.body, 0, macro.name});
      continue;
    }
    const Token* open = peek(1);
    if (!open || open->text != "(") {
      out.push_back(*t);
      advance();
      continue;
    }
    advance();
    advance();
    // The arguments, split at the commas outside their own parentheses.
    std::vector<std::vector<Token>> args(1);
    int depth = 0;
    size_t taken = 0;
    for (const Token* next = peek(0); next; next = peek(0)) {
      const Token a = *next;  // the frame it stands in may end with the advance
      advance();
      if (++taken > limit) break;
      if (a.text == "(") ++depth;
      if (a.text == ")" && depth-- == 0) break;
      if (a.text == "," && depth == 0) {
        args.emplace_back();
        continue;
      }
      args.back().push_back(a);
    }
    Frame frame{{}, 0, macro.name};
    for (const Token& b : macro.body) {
      auto param = std::find(macro.params.begin(), macro.params.end(), b.text);
      size_t index = size_t(param - macro.params.begin());
      if (b.kind == Kind::Ident && param != macro.params.end() && index < args.size()) {
        frame.tokens.insert(frame.tokens.end(), args[index].begin(), args[index].end());
      } else {
        frame.tokens.push_back(b);
      }
      if (frame.tokens.size() > limit) break;
    }
    frames.push_back(std::move(frame));
  }
  return out;
}

// Folds the integer (and float) constant expressions of expanded code as
// the driver's compiler will, and reports what the driver would not
// survive: int arithmetic that leaves the int range (the smallest int
// divided by -1 traps the process inside the driver); it also measures
// the largest array size (or constant index), which the driver reserves
// whole. Names hold values when
// they are given one once in the whole text (a const, or a variable set
// once, which the driver propagates); ivec constructors and what calls
// make of their arguments are followed only as far as whether they may
// hold the smallest int or -1. Operators and operands are kept on
// explicit stacks (shunting yard).
class IntegerFolder {
 public:
  void run(const std::vector<Token>& tokens) {
    countAssignments(tokens);
    for (size_t i = 0; i < tokens.size(); ++i) step(tokens, i);
  }

  std::string fault;  // the first thing found, "" when none
  uint64_t largestArray = 0;

 private:
  enum class Type { Unknown, Int, Float };
  struct Value {
    Type type = Type::Unknown;
    int64_t i = 0;
    double f = 0;
    bool mayBeIntMin = false;
    bool mayBeMinusOne = false;
    bool intMin() const { return (type == Type::Int && i == INT32_MIN) || mayBeIntMin; }
    bool minusOne() const { return (type == Type::Int && i == -1) || mayBeMinusOne; }
  };
  enum class OpKind { Binary, Unary, Paren, Call, Index };
  enum class CallKind { None, IntCast, FloatCast, IntVector, Other };
  struct Op {
    OpKind kind;
    std::string_view text;
    int precedence = 0;
    size_t base = 0;  // values below a marker are not its own
    CallKind call = CallKind::None;
  };

  static int binaryPrecedence(std::string_view op) {
    static const std::unordered_map<std::string_view, int> kTable = {
        {"*", 12}, {"/", 12},  {"%", 12},  {"+", 11},  {"-", 11}, {"<<", 10}, {">>", 10},
        {"<", 9},  {">", 9},   {"<=", 9},  {">=", 9},  {"==", 8}, {"!=", 8},  {"&", 7},
        {"^", 6},  {"|", 5},   {"&&", 4},  {"^^", 3},  {"||", 2}};
    auto found = kTable.find(op);
    return found == kTable.end() ? 0 : found->second;
  }

  static bool assignment(std::string_view op) {
    return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=" ||
           op == "<<=" || op == ">>=" || op == "&=" || op == "^=" || op == "|=";
  }

  static bool separatingWord(std::string_view word) {
    static const std::unordered_map<std::string_view, int> kWords = {
        {"return", 0}, {"if", 0},      {"else", 0},    {"for", 0},     {"while", 0},
        {"do", 0},     {"const", 0},   {"uniform", 0}, {"varying", 0}, {"attribute", 0},
        {"in", 0},     {"out", 0},     {"inout", 0},   {"highp", 0},   {"mediump", 0},
        {"lowp", 0},   {"precision", 0}, {"invariant", 0}, {"struct", 0}, {"void", 0},
        {"break", 0},  {"continue", 0}, {"discard", 0}};
    Counts unused;
    return kWords.count(word) != 0 || builtinType(word, &unused);
  }

  // Names given a value more than once (or changed by ++ and --) vary.
  void countAssignments(const std::vector<Token>& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].kind != Kind::Ident) continue;
      const bool before = i > 0 && (tokens[i - 1].text == "++" || tokens[i - 1].text == "--");
      const bool after = i + 1 < tokens.size() &&
                         (assignment(tokens[i + 1].text) || tokens[i + 1].text == "++" ||
                          tokens[i + 1].text == "--");
      if (before || after) ++assignments_[tokens[i].text];
      if (after && tokens[i + 1].text != "=") ++assignments_[tokens[i].text];
    }
  }

  void step(const std::vector<Token>& tokens, size_t& i) {
    const Token& t = tokens[i];
    const Token* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
    if (t.kind == Kind::Number) {
      values_.push_back(literal(t.text));
      expectValue_ = false;
      return;
    }
    if (t.kind == Kind::Ident) {
      const bool call = next && next->text == "(";
      if (call) {
        pushMarker(OpKind::Call, t.text, callKind(t.text));
        ++i;  // the '('
        expectValue_ = true;
        return;
      }
      if (separatingWord(t.text)) {
        finishSegment();
        return;
      }
      auto known = names_.find(t.text);
      values_.push_back(known == names_.end() ? Value{} : known->second);
      lastName_ = t.text;
      expectValue_ = false;
      return;
    }
    std::string_view p = t.text;
    if (p == ".") {
      // A field or swizzle of the value before it: what it may hold stays.
      if (next && next->kind == Kind::Ident) ++i;
      if (!values_.empty()) keepHints(&values_.back());
      expectValue_ = false;
      return;
    }
    if (p == "(") {
      pushMarker(OpKind::Paren, p);
      expectValue_ = true;
      return;
    }
    if (p == "[") {
      pushMarker(OpKind::Index, p);
      expectValue_ = true;
      return;
    }
    if (p == ")" || p == "]") {
      closeMarker();
      expectValue_ = false;
      return;
    }
    if (p == ",") {
      comma();
      return;
    }
    if (p == ";" || p == "{" || p == "}") {
      finishSegment();
      return;
    }
    if (p == "=" && markers_ == 0 && !expectValue_ && !lastName_.empty() && tokens[i - 1].text == lastName_) {
      finishSegment();
      pendingName_ = tokens[i - 1].text;
      return;
    }
    if (assignment(p) || p == "?" || p == ":") {
      finishSegment();
      return;
    }
    if (p == "++" || p == "--") {
      if (!expectValue_ && !values_.empty()) values_.back() = Value{};
      return;
    }
    if (expectValue_ && (p == "-" || p == "+" || p == "!" || p == "~")) {
      ops_.push_back(Op{OpKind::Unary, p, 13, values_.size()});
      return;
    }
    int precedence = binaryPrecedence(p);
    if (precedence == 0 || expectValue_) {
      finishSegment();
      return;
    }
    while (!ops_.empty() && (ops_.back().kind == OpKind::Unary ||
                             (ops_.back().kind == OpKind::Binary && ops_.back().precedence >= precedence))) {
      reduce();
    }
    ops_.push_back(Op{OpKind::Binary, p, precedence, values_.size()});
    expectValue_ = true;
  }

  static CallKind callKind(std::string_view name) {
    if (name == "int") return CallKind::IntCast;
    if (name == "float") return CallKind::FloatCast;
    if (name == "ivec2" || name == "ivec3" || name == "ivec4") return CallKind::IntVector;
    return CallKind::Other;
  }

  static Value literal(std::string_view text) {
    Value v;
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!hex && text.find_first_of(".eE") != std::string_view::npos) {
      v.type = Type::Float;
      v.f = std::strtod(std::string(text).c_str(), nullptr);
      return v;
    }
    errno = 0;
    unsigned long long n = std::strtoull(std::string(text).c_str(), nullptr, 0);
    if (errno == ERANGE || n > UINT32_MAX) return v;  // the driver refuses it
    // The driver reads a literal past the largest int as its bits.
    v.type = Type::Int;
    v.i = int32_t(uint32_t(n));
    return v;
  }

  static void keepHints(Value* v) {
    if (v->type == Type::Unknown) return;
    const bool intMin = v->intMin(), minusOne = v->minusOne();
    *v = Value{};
    v->mayBeIntMin = intMin;
    v->mayBeMinusOne = minusOne;
  }

  void pushMarker(OpKind kind, std::string_view text, CallKind call = CallKind::None) {
    ops_.push_back(Op{kind, text, 0, values_.size(), call});
    ++markers_;
  }

  Value pop(size_t base) {
    if (values_.size() <= base) return Value{};
    Value v = values_.back();
    values_.pop_back();
    return v;
  }

  void reduce() {
    Op op = ops_.back();
    ops_.pop_back();
    if (op.kind == OpKind::Unary) {
      values_.push_back(unary(op.text, pop(op.base)));
    } else if (op.kind == OpKind::Binary) {
      Value right = pop(op.base);
      Value left = pop(0);
      values_.push_back(binary(left, op.text, right));
    }
  }

  // Reduces down to the innermost marker (left on the stack); false when
  // there is none.
  bool reduceToMarker() {
    while (!ops_.empty() && (ops_.back().kind == OpKind::Unary || ops_.back().kind == OpKind::Binary)) reduce();
    return !ops_.empty();
  }

  void closeMarker() {
    if (!reduceToMarker()) {
      clear();
      return;
    }
    Op marker = ops_.back();
    ops_.pop_back();
    --markers_;
    if (marker.kind == OpKind::Index) {
      Value index = pop(marker.base);
      values_.resize(std::min(values_.size(), marker.base));
      if (index.type == Type::Int && index.i > 0) largestArray = std::max(largestArray, uint64_t(index.i));
      // The element of what was indexed.
      if (!values_.empty()) keepHints(&values_.back());
      else values_.push_back(Value{});
      return;
    }
    std::vector<Value> args(values_.begin() + long(std::min(values_.size(), marker.base)), values_.end());
    values_.resize(std::min(values_.size(), marker.base));
    if (marker.kind == OpKind::Paren) {
      values_.push_back(args.empty() ? Value{} : args.back());
      return;
    }
    values_.push_back(call(marker.call, args));
  }

  void comma() {
    if (!reduceToMarker()) {
      finishSegment();
      return;
    }
    // Between a call's arguments the values stay; the comma operator
    // keeps only its right side.
    if (ops_.back().kind != OpKind::Call) values_.resize(std::min(values_.size(), ops_.back().base));
    expectValue_ = true;
  }

  Value call(CallKind kind, const std::vector<Value>& args) {
    Value v;
    if (args.size() == 1 && kind == CallKind::IntCast) {
      const Value& a = args[0];
      if (a.type == Type::Int) return a;
      if (a.type == Type::Float) {
        if (!(a.f > -2147483649.0 && a.f < 2147483648.0)) {
          setFault("int(" + std::to_string(a.f) + ") is outside the int range");
          return v;
        }
        v.type = Type::Int;
        v.i = int64_t(a.f);
        return v;
      }
    }
    if (args.size() == 1 && kind == CallKind::FloatCast && args[0].type != Type::Unknown) {
      v.type = Type::Float;
      v.f = args[0].type == Type::Int ? double(args[0].i) : args[0].f;
      return v;
    }
    // Anything else is not followed, but what its parts may hold is.
    for (const Value& a : args) {
      v.mayBeIntMin |= a.intMin();
      v.mayBeMinusOne |= a.minusOne();
    }
    return v;
  }

  void setFault(const std::string& text) {
    if (fault.empty()) fault = text;
  }

  Value unary(std::string_view op, const Value& a) {
    Value v;
    if (a.type == Type::Float && (op == "-" || op == "+")) {
      v = a;
      if (op == "-") v.f = -a.f;
      return v;
    }
    if (a.type != Type::Int) return v;
    v.type = Type::Int;
    if (op == "-") {
      if (a.i == INT32_MIN) setFault("-(" + std::to_string(a.i) + ") overflows the int range");
      v.i = a.i == INT32_MIN ? a.i : -a.i;
    } else if (op == "+") {
      v.i = a.i;
    } else if (op == "~") {
      v.i = ~a.i;
    } else {
      v.type = Type::Unknown;
    }
    return v;
  }

  Value binary(const Value& a, std::string_view op, const Value& b) {
    Value v;
    const bool division = op == "/" || op == "%";
    if (division && a.intMin() && b.minusOne()) {
      setFault("the smallest int " + std::string(op) + " -1 overflows the int range");
      return v;
    }
    if (a.type == Type::Float && b.type == Type::Float) {
      v.type = Type::Float;
      if (op == "+") v.f = a.f + b.f;
      else if (op == "-") v.f = a.f - b.f;
      else if (op == "*") v.f = a.f * b.f;
      else if (op == "/" && b.f != 0) v.f = a.f / b.f;
      else v.type = Type::Unknown;
      return v;
    }
    if (a.type != Type::Int || b.type != Type::Int) return v;
    int64_t r = 0;
    if (op == "+") r = a.i + b.i;
    else if (op == "-") r = a.i - b.i;
    else if (op == "*") r = a.i * b.i;
    else if (division && b.i == 0) return v;  // the driver answers 0
    else if (op == "/") r = a.i / b.i;
    else if (op == "%") r = a.i % b.i;
    else if (op == "&") r = a.i & b.i;
    else if (op == "|") r = a.i | b.i;
    else if (op == "^") r = a.i ^ b.i;
    else if (op == "<<" || op == ">>") {
      if (b.i < 0 || b.i > 31) {
        setFault(std::to_string(a.i) + " " + std::string(op) + " " + std::to_string(b.i) +
                 " shifts past the int's bits");
        return v;
      }
      r = op == "<<" ? a.i * (int64_t(1) << b.i) : a.i >> b.i;
    } else {
      return v;
    }
    if (r < INT32_MIN || r > INT32_MAX) {
      setFault(std::to_string(a.i) + " " + std::string(op) + " " + std::to_string(b.i) +
               " overflows the int range");
      return v;
    }
    v.type = Type::Int;
    v.i = r;
    return v;
  }

  // The end of an expression, declarator or statement: what is pending is
  // folded, and a name given its one value keeps it.
  void finishSegment() {
    reduceToMarker();
    if (!pendingName_.empty() && ops_.empty() && values_.size() == 1 && assignments_[pendingName_] == 1) {
      names_[pendingName_] = values_.back();
    }
    pendingName_ = {};
    clear();
  }

  void clear() {
    ops_.clear();
    markers_ = 0;
    values_.clear();
    lastName_ = {};
    expectValue_ = true;
  }

  std::unordered_map<std::string_view, int> assignments_;
  std::unordered_map<std::string_view, Value> names_;
  std::vector<Value> values_;
  std::vector<Op> ops_;
  size_t markers_ = 0;  // parentheses, calls and brackets open in ops_
  std::string_view pendingName_, lastName_;
  bool expectValue_ = true;
};

// ---- indexing -----------------------------------------------------------------

// WebGL 1 (GLSL ES 1.00, appendix A) indexes samplers, and in a fragment
// shader uniforms, only by constant-index-expressions: made of constants
// (literals, const names, macros) and for-loop indices, with any operators
// and calls. The first sampler or uniform array indexed by anything else,
// or "" (a scan of names, scope-blind: a name that is a constant or a loop
// index anywhere passes, so valid text is never refused).
std::string nonConstantIndex(const std::vector<Token>& tokens, const MacroTable& macros, bool fragment) {
  std::unordered_map<std::string_view, bool> arrays;  // name -> a sampler array
  std::unordered_map<std::string_view, bool> constantNames;
  // Declarations: `uniform [precision] type name[...]`, `const type a = .., b = ..;`
  // (not parameters) and `for (type i = ...`.
  int parens = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i].text;
    if (t == "(") ++parens;
    if (t == ")" && parens > 0) --parens;
    if (tokens[i].kind != Kind::Ident) continue;
    size_t j = i + 1;
    auto skipTypeWords = [&] {
      while (j < tokens.size() && tokens[j].kind == Kind::Ident &&
             (tokens[j].text == "lowp" || tokens[j].text == "mediump" || tokens[j].text == "highp")) {
        ++j;
      }
      return j < tokens.size() ? tokens[j++].text : std::string_view();
    };
    if (t == "uniform") {
      const std::string_view type = skipTypeWords();
      const bool sampler = type == "sampler2D" || type == "samplerCube";
      for (; j + 1 < tokens.size() && tokens[j].text != ";"; ++j) {
        if (tokens[j].kind == Kind::Ident && tokens[j + 1].text == "[") arrays[tokens[j].text] = sampler;
      }
    } else if (t == "const" && parens == 0) {
      skipTypeWords();
      const size_t first = j;
      int depth = 0;
      for (; j < tokens.size() && !(depth == 0 && tokens[j].text == ";"); ++j) {
        const std::string_view u = tokens[j].text;
        if (u == "(" || u == "[") ++depth;
        if ((u == ")" || u == "]") && depth > 0) --depth;
        const bool declarator = j == first || (tokens[j - 1].text == "," && depth == 0);
        if (declarator && tokens[j].kind == Kind::Ident) constantNames[u] = true;
      }
    } else if (t == "for" && j < tokens.size() && tokens[j].text == "(") {
      ++j;
      skipTypeWords();
      if (j < tokens.size() && tokens[j].kind == Kind::Ident) constantNames[tokens[j].text] = true;
    }
  }
  // Indexing inside function bodies (a body's '{' follows a ')').
  int body = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i].text;
    if (t == "{" && (body > 0 || (i > 0 && tokens[i - 1].text == ")"))) ++body;
    if (t == "}" && body > 0) --body;
    if (body == 0 || tokens[i].kind != Kind::Ident || i + 1 >= tokens.size() || tokens[i + 1].text != "[") continue;
    if (i > 0 && tokens[i - 1].text == ".") continue;  // a field, not the array
    auto array = arrays.find(t);
    if (array == arrays.end() || (!array->second && !fragment)) continue;
    int depth = 0;
    for (size_t j = i + 1; j < tokens.size(); ++j) {
      const std::string_view u = tokens[j].text;
      if (u == "[" || u == "(") ++depth;
      if (u == "]" || u == ")") {
        if (--depth == 0) break;
      }
      if (tokens[j].kind != Kind::Ident || tokens[j - 1].text == ".") continue;
      if (j + 1 < tokens.size() && tokens[j + 1].text == "(") continue;  // a call or constructor
      if (constantNames.count(u) || macros.count(u) || u == "true" || u == "false") continue;
      return std::string(t);
    }
  }
  return std::string();
}

void addLine(ShaderSourceCheck* check, const char* format, uint64_t value, uint64_t limit,
             const char* limitName = nullptr) {
  char line[200];
  if (limitName) {
    std::snprintf(line, sizeof line, format, (unsigned long long)value, limitName,
                  (unsigned long long)limit);
  } else {
    std::snprintf(line, sizeof line, format, (unsigned long long)value, (unsigned long long)limit);
  }
  check->log += line;
  check->log += '\n';
  check->ok = false;
}

}  // namespace

ShaderSourceCheck checkShaderSource(std::string_view source, const ShaderSourceLimits& limits) {
  ShaderSourceCheck check;
  if (source.size() > limits.maxLength) {
    // Nothing more is read of text this long.
    addLine(&check, "ERROR: the shader source is %llu bytes long, over the limit of %llu bytes",
            source.size(), limits.maxLength);
    return check;
  }
  MacroTable macros;
  std::vector<MacroChange> macroChanges;
  std::vector<Token> tokens;
  bool numberSign = false;
  tokenize(source, &tokens,
           [&](std::string_view line) {
             readDirective(line, tokens.size(), &macros, &macroChanges, &numberSign);
           },
           true);

  Meter meter(macros);
  meter.feed(tokens);
  check.nesting = meter.finish();
  CallGraph calls = walkCalls(meter.functions);
  check.callDepth = calls.depth;
  check.expandedTokens = add(meter.outsideTokens, calls.expanded);

  if (check.expandedTokens <= limits.maxExpandedTokens) {
    IntegerFolder folder;
    folder.run(expandMacros(tokens, macroChanges, size_t(limits.maxExpandedTokens)));
    check.constantFault = folder.fault;
    check.largestArray = folder.largestArray;
  }

  const std::string indexed = nonConstantIndex(tokens, macros, limits.fragmentShader);
  if (!indexed.empty()) {
    check.log += "ERROR: '[]' : Index expression must be constant (" + indexed +
                 " is indexed by a value that is neither a constant nor a loop index)\n";
    check.ok = false;
  }

  Declarations declarations(macros);
  declarations.read(tokens);
  check.uniformVectors = int(std::min<uint64_t>(declarations.uniforms.rows(), INT32_MAX));
  check.varyingVectors = int(std::min<uint64_t>(declarations.varyings.rows(), INT32_MAX));

  if (numberSign) {
    check.log += "ERROR: a macro uses '#' or '##', which GLSL ES 1.00 does not have\n";
    check.ok = false;
  }
  if (!check.constantFault.empty()) {
    check.log += "ERROR: constant folding: " + check.constantFault + "\n";
    check.ok = false;
  }
  if (check.largestArray > limits.maxArrayElements) {
    addLine(&check, "ERROR: an array of %llu elements, over the limit of %llu", check.largestArray,
            limits.maxArrayElements);
  }
  if (check.nesting > limits.maxNesting) {
    addLine(&check, "ERROR: expressions and blocks nest %llu deep, over the limit of %llu",
            uint64_t(check.nesting), uint64_t(limits.maxNesting));
  }
  if (check.callDepth > limits.maxCallDepth) {
    addLine(&check, "ERROR: function calls nest %llu deep, over the limit of %llu",
            uint64_t(check.callDepth), uint64_t(limits.maxCallDepth));
  }
  if (check.expandedTokens > limits.maxExpandedTokens) {
    addLine(&check,
            "ERROR: the code grows to %llu tokens once calls are inlined and macros expanded, "
            "over the limit of %llu",
            check.expandedTokens, limits.maxExpandedTokens);
  }
  if (limits.maxUniformVectors > 0 && check.uniformVectors > limits.maxUniformVectors) {
    addLine(&check, "ERROR: the uniforms take %llu vectors, over %s (%llu)",
            uint64_t(check.uniformVectors), uint64_t(limits.maxUniformVectors),
            limits.uniformLimitName);
  }
  if (limits.maxVaryingVectors > 0 && check.varyingVectors > limits.maxVaryingVectors) {
    addLine(&check, "ERROR: the varyings take %llu vectors, over %s (%llu)",
            uint64_t(check.varyingVectors), uint64_t(limits.maxVaryingVectors),
            "MAX_VARYING_VECTORS");
  }
  return check;
}

}  // namespace vorel
