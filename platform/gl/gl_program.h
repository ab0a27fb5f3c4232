#pragma once
// Builds a GL program from vertex and fragment shader text: compiles both
// (each from one or more parts, joined in order), binds the attribute
// locations asked for, links, and lets go of the shaders (the program keeps
// what it needs). On failure everything made is deleted, the compiler's or
// linker's log is logged under the caller's name and 0 comes back.
//
// Calls GL directly on the current context. Making a program binds
// nothing, so callers that keep a shadow of the bound state can use it.

#include <GLES2/gl2.h>

#include <initializer_list>
#include <string>

namespace vorel {

struct GLAttributeBinding {
  GLuint index;
  const char* name;
};

struct GLProgramSource {
  std::initializer_list<const char*> vertex;
  std::initializer_list<const char*> fragment;
  std::initializer_list<GLAttributeBinding> attributes = {};
};

// name says whose program it is in the log ("overlay", "window", ...).
GLuint buildGLProgram(const char* name, const GLProgramSource& source);

// One shader; on failure it is deleted, the compiler's log goes to *log
// (when given) and 0 comes back. Logs nothing itself.
GLuint compileGLShader(GLenum type, std::initializer_list<const char*> parts, std::string* log = nullptr);

}  // namespace vorel
