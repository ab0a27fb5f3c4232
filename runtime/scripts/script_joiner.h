#pragma once
// The one rule by which the built-in scripts are put together from their
// source files: a manifest lists the files in order, one name per line
// (blank lines and lines starting with # are ignored). A name starting with
// ! is taken as it is; any other file is a module body, wrapped as
//
//   __vorelDefine('<name without .js>', function (module, exports, require) {
//   <text of the file>
//   });
//
// Each piece is followed by a newline. The build-time bundler and the
// script test runner both join through this code, so the tests run exactly
// what the program embeds.
//
// Standard library only: the bundler is a host program built from this
// file alone.

#include <string>
#include <vector>

namespace vorel {

struct JoinedScript {
  std::string text;
  // Every file read, the manifest first (the bundler's dependency list).
  std::vector<std::string> files;
  std::string error;  // set when joining failed
};

// Joins the files of the manifest; each listed name is looked up in the
// search folders in order (the first folder holding it wins). False, with
// `error` set and no text, when the manifest is missing or empty, a name
// is unsafe (absolute, or with ".." or a quote), or a file is found in no
// folder.
bool joinScriptModules(const std::string& manifestPath, const std::vector<std::string>& searchDirs,
                       JoinedScript* out);

// The wrapping of one module body, as above.
std::string wrapScriptModule(const std::string& name, const std::string& body);

}  // namespace vorel
