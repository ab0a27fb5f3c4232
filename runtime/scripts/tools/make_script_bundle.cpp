// Build-time tool: joins the built-in scripts, ends each with a NUL byte,
// compresses the whole with zlib and writes it as a C++ source that the
// program embeds (runtime/scripts/builtin_script_data.h).
//
//   make_script_bundle --output <bundle.cpp> [--depfile <file.d>] [--text <file>]
//       (--manifest <modules.txt> [--dir <folder>]... | --file <script.js>)...
//
// Every --manifest or --file starts the next script, in bundle order. A
// manifest's files are joined by the shared rule (script_joiner.h), looked
// up in the folders given after it (the manifest's own folder first). The
// depfile names every file read, so the build runs the tool again when any
// of them changes, also a file newly listed in a manifest. --text also
// writes the joined, uncompressed text (for looking at it).

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/scripts/script_joiner.h"

namespace {

struct ScriptSource {
  std::string manifest;  // or
  std::string file;
  std::vector<std::string> dirs;
};

int usage(const char* message) {
  std::fprintf(stderr, "make_script_bundle: %s\n", message);
  std::fprintf(stderr,
               "usage: make_script_bundle --output <bundle.cpp> [--depfile <file.d>] [--text <file>]\n"
               "       (--manifest <modules.txt> [--dir <folder>]... | --file <script.js>)...\n");
  return 2;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool readText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written beside the target and renamed over it, so an interrupted build
// never leaves half a file that looks finished.
bool writeFileAtomically(const std::string& path, const std::string& content) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Make's depfile syntax: spaces escaped.
std::string depPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ') out += '\\';
    out += c;
  }
  return out;
}

std::string sourceOf(const std::vector<unsigned char>& bytes, size_t textSize) {
  std::string out;
  out.reserve(bytes.size() * 5 + 512);
  out +=
      "// Made at build time by make_script_bundle from the built-in scripts'\n"
      "// sources; not to be edited.\n"
      "#include \"runtime/scripts/builtin_script_data.h\"\n\n"
      "namespace vorel {\n\n"
      "const unsigned char kBuiltinScriptBundle[] = {\n";
  char item[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(item, sizeof item, "%u,", static_cast<unsigned>(bytes[i]));
    out += item;
    if (i % 24 == 23) out += '\n';
  }
  out += "\n};\n";
  out += "const size_t kBuiltinScriptBundleSize = sizeof(kBuiltinScriptBundle);\n";
  out += "const size_t kBuiltinScriptTextSize = " + std::to_string(textSize) + ";\n\n";
  out += "}  // namespace vorel\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, depfile, textOut;
  std::vector<ScriptSource> scripts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--output") {
      output = value;
    } else if (arg == "--depfile") {
      depfile = value;
    } else if (arg == "--text") {
      textOut = value;
    } else if (arg == "--manifest") {
      scripts.push_back({value, "", {folderOf(value)}});
    } else if (arg == "--file") {
      scripts.push_back({"", value, {}});
    } else if (arg == "--dir") {
      if (scripts.empty() || scripts.back().manifest.empty()) return usage("--dir belongs after a --manifest");
      scripts.back().dirs.push_back(value);
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (output.empty()) return usage("no --output");
  if (scripts.empty()) return usage("no scripts");

  std::string text;
  std::vector<std::string> inputs;
  for (size_t n = 0; n < scripts.size(); ++n) {
    const ScriptSource& source = scripts[n];
    std::string script;
    if (!source.manifest.empty()) {
      vorel::JoinedScript joined;
      if (!vorel::joinScriptModules(source.manifest, source.dirs, &joined)) {
        std::fprintf(stderr, "make_script_bundle: script %zu: %s\n", n, joined.error.c_str());
        return 1;
      }
      script = std::move(joined.text);
      inputs.insert(inputs.end(), joined.files.begin(), joined.files.end());
    } else {
      if (!readText(source.file, &script)) {
        std::fprintf(stderr, "make_script_bundle: script %zu: cannot read %s\n", n, source.file.c_str());
        return 1;
      }
      inputs.push_back(source.file);
    }
    // The NUL after each script is what separates them.
    if (script.find('\0') != std::string::npos) {
      std::fprintf(stderr, "make_script_bundle: script %zu holds a NUL byte\n", n);
      return 1;
    }
    text += script;
    text += '\0';
  }

  uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
  std::vector<unsigned char> packed(packedSize);
  const int rc = compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                           static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
  if (rc != Z_OK) {
    std::fprintf(stderr, "make_script_bundle: compression failed (zlib %d)\n", rc);
    return 1;
  }
  packed.resize(packedSize);

  if (!writeFileAtomically(output, sourceOf(packed, text.size()))) {
    std::fprintf(stderr, "make_script_bundle: cannot write %s\n", output.c_str());
    return 1;
  }
  if (!textOut.empty() && !writeFileAtomically(textOut, text)) {
    std::fprintf(stderr, "make_script_bundle: cannot write %s\n", textOut.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = depPath(output) + ":";
    for (const auto& input : inputs) deps += " \\\n  " + depPath(input);
    deps += "\n";
    if (!writeFileAtomically(depfile, deps)) {
      std::fprintf(stderr, "make_script_bundle: cannot write %s\n", depfile.c_str());
      return 1;
    }
  }
  std::printf("built-in scripts: %zu scripts, %zu bytes, %lu compressed\n", scripts.size(), text.size(),
              static_cast<unsigned long>(packedSize));
  return 0;
}
