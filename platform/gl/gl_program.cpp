/*
 * Turns shader text into a linked program. compileGLShader hands its log back to the caller, while
 * buildGLProgram goes through compileShader, which logs under the caller's name. The build is a
 * chain of GL names in which a 0 stops the steps after it, and one cleanup at the end serves both
 * success and failure. A context must be current on the calling thread throughout.
 */
#include "platform/gl/gl_program.h"

#include <string>
#include <vector>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// The compiler's or linker's log, without its trailing NUL and line break.
std::string infoLog(GLuint object, void (*getiv)(GLuint, GLenum, GLint*),
                    void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
  GLint length = 0;
  getiv(object, GL_INFO_LOG_LENGTH, &length);
  // GL's length counts the NUL: "ab\n" reports 4, and the loop below strips the NUL and then the
  // line break, leaving "ab".
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) getLog(object, length, nullptr, text.data());
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
  return text;
}

GLuint compileShader(const char* name, GLenum type, std::initializer_list<const char*> parts) {
  std::string log;
  GLuint shader = compileGLShader(type, parts, &log);
  if (!shader) {
    logMessage(LOG_ERROR, "%s: the %s shader does not compile: %s", name,
               type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.c_str());
  }
  return shader;
}

}  // namespace

GLuint compileGLShader(GLenum type, std::initializer_list<const char*> parts, std::string* log) {
  GLuint shader = glCreateShader(type);
  if (!shader) {
    if (log) *log = "no GL shader could be made";
    return 0;
  }
  std::vector<const GLchar*> sources(parts.begin(), parts.end());
  // Null lengths mean that each part ends at its NUL. GL joins the parts without a separator, so a
  // part ending in a directive or a line comment needs its own line break.
  glShaderSource(shader, static_cast<GLsizei>(sources.size()), sources.data(), nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  // Read before the delete below, which lets go of the log with the shader.
  if (log) *log = infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
  glDeleteShader(shader);
  return 0;
}

GLuint buildGLProgram(const char* name, const GLProgramSource& source) {
  GLuint vertex = compileShader(name, GL_VERTEX_SHADER, source.vertex);
  // A failed vertex shader skips the fragment one, so just the first failure is logged.
  GLuint fragment = vertex ? compileShader(name, GL_FRAGMENT_SHADER, source.fragment) : 0;
  GLuint program = fragment ? glCreateProgram() : 0;
  GLint linked = GL_FALSE;
  if (program) {
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (const GLAttributeBinding& attribute : source.attributes) {
      // A binding takes effect at the next link, so these come before glLinkProgram.
      glBindAttribLocation(program, attribute.index, attribute.name);
    }
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) logMessage(LOG_ERROR, "%s: the program does not link: %s", name, infoLog(program, glGetProgramiv, glGetProgramInfoLog).c_str());
  } else if (fragment) {
    logMessage(LOG_ERROR, "%s: no GL program could be made", name);
  }
  // Attached shaders live on in the program; deleting them now frees them
  // with it.
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  // linked is still GL_FALSE when an earlier step failed, so this one test covers every failure.
  if (linked != GL_TRUE) {
    if (program) glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace vorel
